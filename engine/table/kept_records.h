// The current record and its image kept aside, to be put back as they were.
#pragma once

#include "engine/record/record.h"
#include "engine/record/table_description.h"

// The current record and its image as a step found them: put back when a read stood on no record after all, or
// after a step that reads records only to count or place them.
class CKeptRecords {
 public:
  // `flag` (the table's word telling whether the image holds values a rollback undid) goes back with the records.
  explicit CKeptRecords(CTableDescription* columns, std::uint32_t* flag = nullptr)
      : m_pFlag(columns ? flag : nullptr), m_nFlag(flag ? *flag : 0) {
    m_records[0] = columns ? columns->pGetCurrentRecord() : nullptr;
    m_records[1] = columns ? columns->pGetImageRecord() : nullptr;
    for (int i = 0; i < 2; ++i) {
      if (m_records[i] && !(m_kept[i] = m_records[i]->pDuplicate(RECORD_PARTS_ALL))) m_bFailed = true;
      if (m_kept[i]) m_kept[i]->AddRef();
    }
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
  }

 private:
  CRecord* m_records[2] = {};
  CRecord* m_kept[2] = {};
  std::uint32_t* m_pFlag;
  std::uint32_t m_nFlag;
  bool m_bFailed = false;
};
