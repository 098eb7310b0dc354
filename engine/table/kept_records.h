// The current record and its image kept aside, to be put back as they were.
#pragma once

#include <cstdint>
#include <new>

#include "engine/record/column.h"
#include "engine/record/record.h"
#include "engine/record/table_description.h"
#include "engine/values/field_value.h"
#include "foundation/t_string.h"

// The changes the program made to large values and has not written: a large value's bytes are no part of the
// record, so a read that goes through the record (or a lock that reads the row in) would leave them unread.
class CKeptMemoChanges {
 public:
  explicit CKeptMemoChanges(CTableDescription* columns) {
    if (columns) Keep(columns->GetMemoColumns());
  }
  ~CKeptMemoChanges() {
    for (std::uint32_t i = 0; i < m_nMemos; ++i)
      if (m_memos[i].value) m_memos[i].value->nRelease();
    delete[] m_memos;
  }
  CKeptMemoChanges(const CKeptMemoChanges&) = delete;
  CKeptMemoChanges& operator=(const CKeptMemoChanges&) = delete;
  bool bHeld() const { return !m_bFailed; }
  void Restore() {
    for (std::uint32_t i = 0; i < m_nMemos; ++i)
      m_memos[i].column->RestoreMemoChange(m_memos[i].value, m_memos[i].file.pszGet(), m_memos[i].writtenIn);
  }

 private:
  struct SMemoChange {
    CColumn* column = nullptr;
    CFieldValue* value = nullptr;
    CTString file;
    std::uint32_t writtenIn = 0;
  };
  void Keep(const CRefPtrArray& memos) {
    std::uint32_t changed = 0;
    for (std::uint32_t i = 0; i < memos.nGetCount(); ++i)
      if (static_cast<CColumn*>(memos.pGetObject(i))->bIsMemoChanged()) ++changed;
    if (changed == 0) return;
    if (!(m_memos = new (std::nothrow) SMemoChange[changed])) {
      m_bFailed = true;
      return;
    }
    for (std::uint32_t i = 0; i < memos.nGetCount(); ++i) {
      auto* column = static_cast<CColumn*>(memos.pGetObject(i));
      if (!column->bIsMemoChanged()) continue;
      SMemoChange& kept = m_memos[m_nMemos++];
      kept.column = column;
      kept.file = column->pszGetMemoFileName();
      kept.writtenIn = column->nGetMemoWrittenIn();
      CFieldValue* value = column->pGetFieldValue();
      if (value && !(kept.value = value->pDuplicate())) m_bFailed = true;
      if (kept.value) kept.value->AddRef();
    }
  }
  SMemoChange* m_memos = nullptr;
  std::uint32_t m_nMemos = 0;
  bool m_bFailed = false;
};

// The current record and its image as a step found them: put back when a read stood on no record after all, or
// after a step that reads records only to count or place them.
class CKeptRecords {
 public:
  // `flag` (the table's word telling whether the image holds values a rollback undid) goes back with the records.
  explicit CKeptRecords(CTableDescription* columns, std::uint32_t* flag = nullptr)
      : m_pFlag(columns ? flag : nullptr), m_nFlag(flag ? *flag : 0), m_memos(columns) {
    m_records[0] = columns ? columns->pGetCurrentRecord() : nullptr;
    m_records[1] = columns ? columns->pGetImageRecord() : nullptr;
    for (int i = 0; i < 2; ++i) {
      if (m_records[i] && !(m_kept[i] = m_records[i]->pDuplicate(RECORD_PARTS_ALL))) m_bFailed = true;
      if (m_kept[i]) m_kept[i]->AddRef();
    }
    // A large value's bytes are no part of the record: a change the program made to one is kept on its own.
    if (!m_memos.bHeld()) m_bFailed = true;
  }
  ~CKeptRecords() {
    for (CRecord* record : m_kept)
      if (record) record->nRelease();
  }
  CKeptRecords(const CKeptRecords&) = delete;
  CKeptRecords& operator=(const CKeptRecords&) = delete;
  bool bHeld() const { return !m_bFailed; }
  void Restore() {
    for (int i = 0; i < 2; ++i)
      if (m_kept[i]) m_records[i]->bCopyFrom(m_kept[i], RECORD_PARTS_ALL);
    if (m_pFlag) *m_pFlag = m_nFlag;
    m_memos.Restore();
  }

 private:
  CRecord* m_records[2] = {};
  CRecord* m_kept[2] = {};
  std::uint32_t* m_pFlag;
  std::uint32_t m_nFlag;
  CKeptMemoChanges m_memos;
  bool m_bFailed = false;
};
