/*
 * Shared base of the key indexes: it holds references on the row cache and the key column, fixes
 * from the column's connection whether empty keys sort last, and reads the key column's value
 * either from a cached row or from the table's last-read image. Rows are read into one working
 * record, made from the owner at the first need. A memo key is read as a large value, found by the
 * memo's place among the table's memo columns. Errors go to the owner's error holder when there is
 * one.
 */
#include "engine/cache/key_index.h"

#include "engine/cache/row_cache.h"
#include "engine/record/column.h"
#include "engine/record/record.h"
#include "engine/record/table_description.h"
#include "engine/values/field_value.h"
#include "foundation/error_holder.h"
#include "foundation/module_errors.h"
#include "foundation/t_string.h"
#include "foundation/x_error.h"
#include "host/host_value.h"
#include "host/value_operations.h"
#include "sql/connection.h"

CKeyIndex::CKeyIndex(IKeyIndexOwner* owner, CRowCache* cache, CColumn* keyColumn, CHostValue* searchValue)
    : m_pOwner(owner), m_pCache(cache), m_pKeyColumn(keyColumn), m_pSearchValue(searchValue) {
  // Both references are released in the destructor, together with the working record.
  AddRefObject(m_pCache);
  AddRefObject(m_pKeyColumn);
  CConnection* connection = m_pKeyColumn ? m_pKeyColumn->pGetConnection() : nullptr;
  // With no key column or no connection, empty keys stand first.
  m_bEmptyKeysLast = connection && !connection->bNullsSortFirst();
}

bool CKeyIndex::bIsEmptyKey(CHostValue& value) {
  if (value.nGetType() == 0 || value.bIsNull()) return true;
  // A value whose size cannot be told is a value: only what is known to hold nothing keys as empty.
  std::size_t size = 1;
  // A call returning 100 or more has failed and leaves the value non-empty; size starts at 1 so
  // that a call that does not set it also keys as a value.
  return value.nGetDataSize(&size) < 100 && size == 0;
}

CKeyIndex::~CKeyIndex() {
  if (m_pWorkRecord) m_pWorkRecord->nRelease();
  if (m_pKeyColumn) m_pKeyColumn->nRelease();
  if (m_pCache) m_pCache->nRelease();
}

std::uint16_t CKeyIndex::nGetKeyHostType() const { return m_pKeyColumn ? m_pKeyColumn->nGetHostType() : 0; }

bool CKeyIndex::bHasSearchValue() const { return m_pSearchValue && m_pSearchValue->nGetType() != 0; }

void CKeyIndex::RaiseOutOfMemory() const { SetHolderOutOfMemory(m_pOwner ? m_pOwner->pGetErrorHolder() : nullptr); }

void CKeyIndex::RaiseNotConvertible(std::uint32_t code, const CHostValue& value) const {
  // A code that is not a failure of the conversion is reported as memory refused.
  if (!bHostFailed(code)) {
    RaiseOutOfMemory();
    return;
  }
  CHostValue shown;
  shown.Assign(value);
  CTString text;
  Dump(text, &shown, 0);
  CModuleError error;
  error.SetError(&gstModuleDescriptor, ERROR_VALUE_NOT_CONVERTIBLE, static_cast<std::uint32_t>(value.nGetType()),
                 m_pKeyColumn ? m_pKeyColumn->nGetType() : 0u, text.pszGet() ? text.pszGet() : u"");
  SetErrorFileAndItem(error, m_pKeyColumn ? m_pKeyColumn->pszGetTableName() : nullptr,
                      m_pKeyColumn ? m_pKeyColumn->pszGetName() : nullptr);
  std::uint32_t errorCode = ERROR_VALUE_NOT_CONVERTIBLE;
  error.SetInfo(ERROR_INFO_ERROR_CODE, &errorCode);
  AddErrorIdentification(error, ERROR_UNIT_FIELD_VALUE, FIELD_POINT_CONVERSION);
  CErrorHolder* holder = m_pOwner ? m_pOwner->pGetErrorHolder() : nullptr;
  // With no holder, the error is discarded rather than recorded.
  if (holder) {
    holder->RecordError(0, error, m_pKeyColumn ? m_pKeyColumn->pGetConnection() : nullptr);
  } else {
    DiscardIgnoredError(error);
  }
}

CRecord* CKeyIndex::pWorkRecord() {
  // A null owner or a refused record leaves the member null, so the next call tries again.
  if (!m_pWorkRecord && m_pOwner) m_pWorkRecord = m_pOwner->pNewRowRecord();
  return m_pWorkRecord;
}

int CKeyIndex::nMemoIndex() const {
  // Callers check the key column first. Example: a key that is the third memo column gives 2.
  CTableDescription* table = m_pKeyColumn->pGetTableDescription();
  if (!table) return -1;
  const CRefPtrArray& memos = table->GetMemoColumns();
  for (std::uint32_t i = 0; i < memos.nGetCount(); ++i) {
    if (memos.pGetObject(i) == m_pKeyColumn) return static_cast<int>(i);
  }
  return -1;
}

int CKeyIndex::bReadRowKey(std::uint32_t row, CHostValue& value) {
  CRecord* record = pWorkRecord();
  // An unreadable row returns 0 without raising anything; only a failed field read below is
  // reported as memory refused.
  if (!record || !m_pKeyColumn || !m_pCache->bReadRow(record, row)) return 0;
  // A key that could not be read would key its row as NULL and place it wrongly: the build fails instead.
  int read = 0;
  if (!m_pKeyColumn->bIsMemo()) {
    read = record->GetFieldValue(value, m_pKeyColumn->pGetDescriptorNoRef());
  } else {
    const int index = nMemoIndex();
    if (index < 0) return 0;
    read = record->GetLargeValue(value, static_cast<std::uint32_t>(index));
  }
  if (!read) RaiseOutOfMemory();
  return read;
}

int CKeyIndex::bReadImageKey(CHostValue& value) {
  if (!m_pKeyColumn) return 0;
  if (!m_pKeyColumn->bIsMemo()) return m_pKeyColumn->bGetImageValue(value, 0);
  // The image's record buffer holds no memo: its value is among the image record's large values.
  CTableDescription* table = m_pKeyColumn->pGetTableDescription();
  CRecord* image = table ? table->pGetImageRecord() : nullptr;
  const int index = nMemoIndex();
  if (!image || index < 0) return 0;
  // The index is the memo's place among the table's memo columns, the same place the row read
  // uses.
  if (image->GetLargeValue(value, static_cast<std::uint32_t>(index))) return 1;
  RaiseOutOfMemory();
  return 0;
}

CRecord* CKeyIndex::pGetCurrentRecord() const {
  CTableDescription* table = m_pKeyColumn ? m_pKeyColumn->pGetTableDescription() : nullptr;
  return table ? table->pGetCurrentRecord() : nullptr;
}
