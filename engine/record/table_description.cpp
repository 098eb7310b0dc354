/*
 * Builds and keeps a table's working set. bBuild turns each item of a record description into a
 * driver-made column in m_columns, and also lists memos in m_memos and unique composite keys in
 * m_compositeUniqueKeys. It then links each composite key to its component columns, and
 * ChooseKeyColumns picks the columns that identify a row. bMakeRecords runs before any column is
 * added and makes the template buffer, an image record over it keyed by the table, and a current
 * record duplicated from that image. bAcceptCurrent copies current into image and bRestoreCurrent
 * copies back. A memo's position in m_memos is also the index of its large value in the current
 * record.
 */
#include "engine/record/table_description.h"

#include <new>

#include "engine/record/column.h"
#include "engine/record/column_descriptor.h"
#include "engine/record/column_types.h"
#include "engine/record/query_description.h"
#include "engine/record/record.h"
#include "engine/record/record_buffer.h"
#include "engine/record/record_description.h"
#include "engine/table/table.h"
#include "engine/values/field_value.h"
#include "engine/values/row_keys.h"
#include "engine/values/value_row.h"
#include "foundation/clone_map.h"
#include "foundation/error_holder.h"
#include "foundation/host_locale.h"
#include "foundation/module_errors.h"
#include "foundation/reference_guard.h"
#include "foundation/t_string.h"
#include "foundation/x_error.h"
#include "sql/connection.h"
#include "sql/driver_services.h"

namespace {

// A record description without items: error 1 at point 11.2, the description's
// name as file.
constexpr std::uint32_t ERROR_NO_ITEMS = 1;
constexpr std::uint32_t TABLE_DESCRIPTION_POINT_NO_ITEMS = 2;

// An index past the end gives null instead of reaching outside the list: index 3 of a three-column
// list answers null, and so do pGetColumn and pGetKey that call this.
CColumn* ColumnAt(const CRefPtrArray& list, std::uint32_t index) {
  return index < list.nGetCount() ? static_cast<CColumn*>(list.pGetObject(index)) : nullptr;
}

// The list's reference is taken before the add; if the list refuses, that reference is given back
// so the column's count is unchanged. Answers 1 or 0 and records no error itself.
int bAddCounted(CRefPtrArray& list, CColumn* column) {
  column->AddRef();
  if (list.Add(column)) return 1;
  column->nRelease();
  return 0;
}

// Each element's reference is given back through the array's release helper, then the list is left
// empty.
void ReleaseAll(CRefPtrArray& list) {
  for (std::uint32_t i = 0; i < list.nGetCount(); ++i) ReleaseArrayElement(&list, list.pGetObject(i));
  list.Clear();
}

// Compared in place: a copy that memory refused would match no name.
bool bSameText(const char16_t* a, const char16_t* b) {
  // Null and empty texts match each other and nothing else: null against u"" is true, null against
  // u"A" false. Two non-empty texts go to the host's case-insensitive compare.
  if (!a || !*a) return !b || !*b;
  if (!b || !*b) return false;
  return nHostCompareNoCase(a, b) == 0;
}

}  // namespace

// A reference is held on the error holder; none is taken on the table.
CTableDescription::CTableDescription(CErrorHolder* holder, CTable* table) : m_pErrorHolder(holder), m_pTable(table) {
  if (m_pErrorHolder) m_pErrorHolder->AddRef();
}

CTableDescription::~CTableDescription() {
  // Records go first, then the two single-column fields, then the four lists, m_columns last; the
  // connection is given back through the driver, not released directly.
  ReleaseRecords();
  Exchange<CColumn>(m_pAutoIdentifier, nullptr);
  Exchange<CColumn>(m_pUnique, nullptr);
  ReleaseAll(m_keys);
  ReleaseAll(m_memos);
  ReleaseAll(m_compositeUniqueKeys);
  ReleaseAll(m_columns);
  ReleaseConnectionThroughDriver(m_pConnection);
  if (m_pErrorHolder) m_pErrorHolder->nRelease();
}

void CTableDescription::SetConnection(CConnection* connection) {
  // Setting the same connection again leaves its count alone; otherwise the new one is referenced
  // before the old one is given back, so passing the current one is never a release of it.
  if (connection == m_pConnection) return;
  if (connection) connection->AddRef();
  ReleaseConnectionThroughDriver(m_pConnection);
  m_pConnection = connection;
}

CColumn* CTableDescription::pNewColumn(CErrorHolder* holder, CColumnDescriptor* descriptor) {
  return pCreateColumnThroughDriver(holder, descriptor);
}

// ---- records
// -----------------------------------------------------------------------------------------------------

void CTableDescription::ReleaseRecords() {
  Exchange<CRecord>(m_pCurrent, nullptr);
  Exchange<CRecord>(m_pImage, nullptr);
  Exchange<CRecordBuffer>(m_pTemplate, nullptr);
}

int CTableDescription::bMakeRecords(CRecordDescription* description) {
  // Both objects are made before either is installed, so a refused allocation leaves the previous
  // records in place.
  auto* buffer = new (std::nothrow) CRecordBuffer();
  auto* image = new (std::nothrow) CRecord(m_pErrorHolder);
  if (!buffer || !image) {
    if (buffer) buffer->nRelease();
    if (image) image->nRelease();
    SetHolderOutOfMemory(m_pErrorHolder);
    return 0;
  }
  // From here each failure releases template, image and current together, leaving the description
  // with no records.
  Exchange(m_pTemplate, buffer);
  Exchange(m_pImage, image);
  if (!m_pTemplate->bBuildLayout(description) || !m_pImage->SetBuffer(m_pTemplate)) {
    SetHolderOutOfMemory(m_pErrorHolder);
    ReleaseRecords();
    return 0;
  }
  IRowKey* key = m_pTable ? m_pTable->pNewRecordKey(m_pImage) : nullptr;
  if (!key) {
    // Only a key memory refused is missing here: the table and the image are there.
    if (m_pTable) SetHolderOutOfMemory(m_pErrorHolder);
    ReleaseRecords();
    return 0;
  }
  m_pImage->SetKey(key);
  // The current record is duplicated from the keyed image with all parts, so both start alike and
  // share a layout built from the same template.
  CRecord* current = m_pImage->pDuplicate(RECORD_PARTS_ALL);
  if (!current) {
    SetHolderOutOfMemory(m_pErrorHolder);
    ReleaseRecords();
    return 0;
  }
  Exchange(m_pCurrent, current);
  return 1;
}

CRecordBuffer* CTableDescription::pGetCurrentBuffer() const { return m_pCurrent ? m_pCurrent->pGetBuffer() : nullptr; }
CRecordBuffer* CTableDescription::pGetImageBuffer() const { return m_pImage ? m_pImage->pGetBuffer() : nullptr; }

void CTableDescription::MarkCurrentRecord() {
  if (m_pCurrent) m_pCurrent->SetState(RECORD_STATE_MARKED);
}

int CTableDescription::bLoadCurrentBuffer(CRecordBuffer* buffer) {
  // Fails when there is no current record or it refuses the buffer. Then each ordinary column's
  // field value follows bHasValue: with a value only its null flag is cleared, without one it is
  // set to null.
  if (!m_pCurrent || !m_pCurrent->SetBuffer(buffer)) return 0;
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    CFieldValue* value = column->pGetFieldValue();
    // Memo and composite key columns, and columns without a field value, keep their state.
    if (column->bIsMemo() || column->bIsCompositeKey() || !value) continue;
    if (column->bHasValue()) {
      value->Value().SetNull(false);
    } else {
      value->SetNull();
    }
  }
  return 1;
}

int CTableDescription::bAcceptCurrent() {
  // Set before the copy, so m_nAccepted is 1 even when a record is missing or the copy fails.
  m_nAccepted = 1;
  return m_pImage && m_pCurrent ? m_pImage->bCopyFrom(m_pCurrent, RECORD_PARTS_ALL) : 0;
}

void CTableDescription::AcceptMemoValues(std::uint32_t transaction) {
  for (std::uint32_t i = 0; i < m_memos.nGetCount(); ++i) ColumnAt(m_memos, i)->AcceptMemoWrite(transaction);
}

void CTableDescription::RemarkMemosWrittenIn(std::uint32_t transaction) {
  for (std::uint32_t i = 0; i < m_memos.nGetCount(); ++i) ColumnAt(m_memos, i)->RemarkMemoWrittenIn(transaction);
}

int CTableDescription::bRestoreCurrent() {
  // The reverse of bAcceptCurrent: the image is copied over the current record, undoing edits made
  // since the last accept.
  return m_pImage && m_pCurrent ? m_pCurrent->bCopyFrom(m_pImage, RECORD_PARTS_ALL) : 0;
}

int CTableDescription::bIsCurrentEqual(CRecord* record) {
  return m_pCurrent && record ? m_pCurrent->bEquals(record, false) : 0;
}

// The position among memos, not among all columns: the second memo added answers 1. A column that
// is not a memo here answers -1.
std::int32_t CTableDescription::nMemoIndex(CColumn* column) const {
  for (std::uint32_t i = 0; i < m_memos.nGetCount(); ++i) {
    if (ColumnAt(m_memos, i) == column) return static_cast<std::int32_t>(i);
  }
  return -1;
}

int CTableDescription::bBindLargeValue(CColumn* column, CFieldValue* value) {
  const std::int32_t index = nMemoIndex(column);
  // Fails for a non-memo column or when there is no current record.
  return index >= 0 && m_pCurrent ? m_pCurrent->bSetLargeValue(static_cast<std::uint32_t>(index), value) : 0;
}

CFieldValue* CTableDescription::pGetLargeValue(CColumn* column) const {
  const std::int32_t index = nMemoIndex(column);
  CValueRow* values = m_pCurrent ? m_pCurrent->pGetLargeValues() : nullptr;
  return index >= 0 && values ? values->pGetAt(static_cast<std::uint32_t>(index)) : nullptr;
}

int CTableDescription::bRebuildRecords(CRecordDescription* description) {
  // Old records are released before new ones are made, so a failure here leaves none. Each
  // non-composite column then prepares its value for the new records, stopping at the first
  // refusal.
  ReleaseRecords();
  if (!bMakeRecords(description)) return 0;
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    if (!column->bIsCompositeKey() && !column->bPrepareValueForTable()) return 0;
  }
  return 1;
}

// ---- columns
// -----------------------------------------------------------------------------------------------------

int CTableDescription::bAddColumn(CColumnDescriptor* item, CColumnDescriptor* secondary) {
  // A null from the column factory fails without an error recorded here.
  CColumn* column = pNewColumn(m_pErrorHolder, item);
  if (!column) return 0;
  if (!bAddCounted(m_columns, column)) {
    SetHolderOutOfMemory(m_pErrorHolder);
    return 0;
  }
  // The column is already in m_columns, so a failure on these lists leaves it there. A composite
  // key enters m_compositeUniqueKeys only when its item is unique.
  if ((column->bIsMemo() && !bAddCounted(m_memos, column)) ||
      (column->bIsCompositeKey() && item->bIsUnique() && !bAddCounted(m_compositeUniqueKeys, column))) {
    SetHolderOutOfMemory(m_pErrorHolder);
    return 0;
  }
  // Attaching to this description and the secondary item is the last step and gives the answer.
  return column->bAttach(this, secondary);
}

CColumn* CTableDescription::pGetColumn(std::uint32_t index) const { return ColumnAt(m_columns, index); }
CColumn* CTableDescription::pGetKey(std::uint32_t index) const { return ColumnAt(m_keys, index); }

std::int32_t CTableDescription::nIndexOfColumn(CColumn* column) const {
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    if (ColumnAt(m_columns, i) == column) return static_cast<std::int32_t>(i);
  }
  return -1;
}

CColumn* CTableDescription::pFindColumnByName(const char16_t* name) {
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    if (bSameText(column->pszGetName(), name)) return column;
  }
  return nullptr;
}

CColumn* CTableDescription::pFindColumn(CColumnDescriptor* descriptor) {
  if (!descriptor) return nullptr;
  // Without column qualification the descriptor's position is the index; a position past the end
  // answers null.
  if (!m_pTable || m_pTable->nGetColumnQualification() == 0) return ColumnAt(m_columns, descriptor->nGetPosition());
  const char16_t* caption = descriptor->pszGetCaption();
  const char16_t* tableName = descriptor->pszGetTableName();
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    CColumnDescriptor* own = column->pGetDescriptorNoRef();
    const char16_t* ownCaption = own->pszGetCaption();
    const char16_t* ownTable = own->pszGetTableName();
    // All four texts must be non-empty, and both caption and table name equal ignoring case.
    // Failing that for every column, the search falls back to the plain name.
    if (caption[0] && tableName[0] && ownCaption[0] && ownTable[0] && bSameText(caption, ownCaption) &&
        bSameText(tableName, ownTable)) {
      return column;
    }
  }
  return pFindColumnByName(descriptor->pszGetName());
}

bool CTableDescription::bFindCompositeKey(CColumn* const* columns, std::uint32_t count, const std::uint32_t* flags) {
  // Fewer than two columns never match. Flags, when given, are read at the same index as columns.
  if (count < 2) return false;
  auto indexOf = [&](CColumn* column) -> std::int32_t {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (columns[i] == column) return static_cast<std::int32_t>(i);
    }
    return -1;
  };
  for (std::uint32_t k = 0; k < m_compositeUniqueKeys.nGetCount(); ++k) {
    CColumn* key = ColumnAt(m_compositeUniqueKeys, k);
    const std::uint32_t components = key->nGetComponentColumnCount();
    // A key is tried only when the last column given is one of its components and it has no more
    // components than columns given.
    if (!key->bIsComponentColumn(columns[count - 1]) || components > count) continue;
    // A unique key that allows NULL still holds for a row with one component known not to be NULL (flag 0 in the
    // list; without a list, a component that holds a value): only rows NULL in every component escape it.
    bool all = true;
    bool oneKnown = false;
    for (std::uint32_t c = 0; c < components && all; ++c) {
      CColumn* component = key->pGetComponentColumn(c);
      const std::int32_t at = indexOf(component);
      all = at >= 0;
      if (all && (flags ? flags[at] == 0 : component->bHasValue())) oneKnown = true;
    }
    // Example: a null-allowing key on A,B with columns {A,B} and flags {1,0} matches, since B is
    // known; flags {1,1} do not. A key that allows no null matches as soon as every component is
    // present.
    if (all && (!key->bIsNullAllowed() || oneKnown)) return true;
  }
  return false;
}

CColumn* CTableDescription::pGetPositionKey() {
  // The order is the unique column, then the first key column, then the first unique key column in
  // item order; each must hold a value. Null when none does.
  if (m_pUnique && m_pUnique->bHasValue()) return m_pUnique;
  CColumn* first = pGetKey(0);
  if (first && first->bIsUniqueKey() && first->bHasValue()) return first;
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    if (column->bIsUniqueKey() && column->bHasValue()) return column;
  }
  return nullptr;
}

// ---- building
// ------------------------------------------------------------------------------------------------------

int CTableDescription::bBuild(CRecordDescription* description, CRecordDescription* secondary, CConnection* connection) {
  SetConnection(connection);
  const std::uint32_t count = description->nGetItemCount();
  // An empty description raises the no-items error with its name and fails before any record is
  // made.
  if (count == 0) {
    RaiseModuleError(m_pErrorHolder, 0, ERROR_UNIT_TABLE_DESCRIPTION, TABLE_DESCRIPTION_POINT_NO_ITEMS, m_pConnection,
                     description->pszGetName(), ERROR_NO_ITEMS);
    return 0;
  }
  if (!bMakeRecords(description)) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    CColumnDescriptor* item = description->pGetItemAt(i);
    // Only a non-composite item looks for its partner in the secondary description, by name with
    // trailing blanks ignored; a missing partner passes null.
    CColumnDescriptor* second =
        !item->bIsCompositeKey() && secondary
            ? secondary->piFindItemByName(item->pszGetName(), FIND_ITEM_DEFAULT | FIND_ITEM_IGNORE_TRAILING_BLANKS)
            : nullptr;
    if (!bAddColumn(item, second)) return 0;
    // bAddColumn appended the new column, so it is the last of the list.
    CColumn* column = ColumnAt(m_columns, m_columns.nGetCount() - 1);
    // The first automatic identifier and the first unique item in item order win; later ones are
    // not kept in these fields.
    if (!m_pAutoIdentifier && column->bIsAutoIdentifier()) Exchange(m_pAutoIdentifier, column);
    if (!m_pUnique && item->bIsUnique()) Exchange(m_pUnique, column);
  }
  // Linking runs after every column exists, so a component later in item order is still found. A
  // component not found is skipped; a refused link fails the build.
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    if (!column->bIsCompositeKey() || column->nGetComponentColumnCount() > 0) continue;
    CColumnDescriptor* descriptor = column->pGetDescriptorNoRef();
    for (std::uint32_t c = 0; c < descriptor->nGetComponentCount(); ++c) {
      CColumn* component = pFindColumn(descriptor->pGetComponentAt(c));
      if (component && !column->AddComponentColumn(component)) return 0;
    }
  }
  ChooseKeyColumns();
  return 1;
}

bool CTableDescription::bIsKeyColumn(CColumn* column) const {
  for (std::uint32_t i = 0; i < m_keys.nGetCount(); ++i) {
    if (ColumnAt(m_keys, i) == column) return true;
  }
  return false;
}

void CTableDescription::AddKeyColumn(CColumn* column) {
  // The limit is the connection's maximum identifier length; without a connection it is
  // 0x7FFFFFFF. At the limit nothing more is added.
  const std::uint32_t most = m_pConnection ? m_pConnection->nGetMaxIdentifierLength() : 0x7FFFFFFF;
  if (m_keys.nGetCount() >= most) return;
  if (column->bIsCompositeKey()) {
    for (std::uint32_t i = 0; i < m_keys.nGetCount(); ++i) {
      // A composite key is left out entirely when any key already chosen is one of its components;
      // otherwise its components go in, not the key itself.
      if (column->bIsComponentColumn(ColumnAt(m_keys, i))) return;
    }
    for (std::uint32_t c = 0; c < column->nGetComponentColumnCount(); ++c) {
      CColumn* component = column->pGetComponentColumn(c);
      if (m_keys.nGetCount() < most && !bIsKeyColumn(component)) bAddCounted(m_keys, component);
    }
    return;
  }
  if (!bIsKeyColumn(column)) bAddCounted(m_keys, column);
}

bool CTableDescription::bTakeUniqueKey(CColumn* column) {
  // A unique column that allows no null replaces the whole list and ends the choice; a
  // null-allowing one is only added and the search goes on.
  if (!column->bIsNullAllowed()) {
    ReleaseAll(m_keys);
    AddKeyColumn(column);
    return true;
  }
  AddKeyColumn(column);
  return false;
}

void CTableDescription::ChooseKeyColumns() {
  // With column qualification the query's key links give the first keys, in link order, stopping
  // at the automatic identifier.
  ReleaseAll(m_keys);
  if (m_pTable && m_pTable->nGetColumnQualification() != 0) {
    if (CQueryDescription* query = m_pTable->pGetQueryDescription()) {
      for (IHostKeyLink* link = query->pNextLink(true); link; link = query->pNextLink(false)) {
        CColumn* column = pGetColumn(link->nGetItemIndex());
        if (!column) continue;
        AddKeyColumn(column);
        if (column == m_pAutoIdentifier) break;
      }
    }
  }
  // An automatic identifier replaces whatever the links gave and is the only key.
  if (m_pAutoIdentifier) {
    ReleaseAll(m_keys);
    AddKeyColumn(m_pAutoIdentifier);
    return;
  }
  const std::uint32_t count = m_columns.nGetCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    // Unique ordinary columns are tried in item order; the first that allows no null becomes the
    // sole key.
    if (!column->bIsCompositeKey() && column->pGetDescriptorNoRef()->bIsUnique() && bTakeUniqueKey(column)) return;
  }
  for (std::uint32_t i = 0; i < m_compositeUniqueKeys.nGetCount(); ++i) {
    if (bTakeUniqueKey(ColumnAt(m_compositeUniqueKeys, i))) return;
  }
  // Keys with duplicates go in with ordinary columns first (pass 0), then composite keys (pass 1),
  // within the limit.
  for (int composite = 0; composite < 2; ++composite) {
    for (std::uint32_t i = 0; i < count; ++i) {
      CColumn* column = ColumnAt(m_columns, i);
      if (column->bIsCompositeKey() == (composite != 0) && column->pGetDescriptorNoRef()->bIsKeyWithDuplicates()) {
        AddKeyColumn(column);
      }
    }
  }
  // No unique key allowed no null: every ordinary column that is not unique, not a key with
  // duplicates and not a memo is added too.
  for (std::uint32_t i = 0; i < count; ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    CColumnDescriptor* item = column->pGetDescriptorNoRef();
    if (!item->bIsUnique() && !item->bIsKeyWithDuplicates() && !column->bIsMemo() && !column->bIsCompositeKey()) {
      AddKeyColumn(column);
    }
  }
}

// ---- dump and copies
// -----------------------------------------------------------------------------------------------

void CTableDescription::DumpRecord(CTString& text) {
  text.Empty();
  IRowKey* key = m_pCurrent ? m_pCurrent->pGetKey() : nullptr;
  if (key) {
    // The key writes its own text after the given label.
    key->Dump(text, u"<Record ID> : ");
  } else {
    text.Append(u"<Record ID> : NULL");
  }
  text.Append(u"\n<NullValuesFlags (0=NULL)> :");
  CRecordBuffer* buffer = pGetCurrentBuffer();
  if (buffer) {
    for (std::uint32_t i = 0; i < buffer->nGetNullAreaSize(); ++i) {
      const std::uint8_t flags = buffer->pGetBlock()[i];
      text.AppendChar(u' ');
      // Each byte of the null area is written most significant bit first after a space: a byte of
      // 5 gives " 00000101".
      for (int bit = 7; bit >= 0; --bit) text.AppendChar((flags >> bit) & 1 ? u'1' : u'0');
    }
  }
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    // Dumping stops at the first composite key column, so no column after it is written.
    if (column->bIsCompositeKey()) break;
    CTString line;
    column->bDump(line, true);
    text.AppendChar(u'\n');
    text.Append(line.pszGet());
  }
}

int CTableDescription::bCopyFrom(CTableDescription* source, CHashTable& cloneMap) {
  // This description is registered as the source's copy before anything else.
  if (!bRegisterClone(cloneMap, source, this)) return 0;
  Exchange(m_pErrorHolder, source->m_pErrorHolder);
  SetConnection(source->m_pConnection);
  // The table owns its description: the copy belongs to the table's copy when
  // that is being made, else it stays with the source's table rather than
  // making a table that nothing would own.
  std::uint64_t table = 0;
  // The table's copy is taken from the map when it is there; otherwise the source's own table is
  // kept.
  m_pTable = source->m_pTable && cloneMap.bLookup(nCloneKey(source->m_pTable), &table, nullptr)
                 ? reinterpret_cast<CTable*>(table)
                 : source->m_pTable;
  // Records are released first; a record the source lacks stays null in the copy.
  ReleaseRecords();
  if (source->m_pTemplate) {
    CRecordBuffer* buffer = source->m_pTemplate->pClone();
    if (!buffer) {
      SetHolderOutOfMemory(m_pErrorHolder);
      return 0;
    }
    Exchange(m_pTemplate, buffer);
  }
  if (source->m_pImage) {
    CRecord* image = source->m_pImage->pDuplicate(RECORD_PARTS_ALL);
    // A failed duplicate fails without recording an error here.
    if (!image) return 0;
    Exchange(m_pImage, image);
  }
  if (source->m_pCurrent) {
    CRecord* current = source->m_pCurrent->pDuplicate(RECORD_PARTS_ALL);
    if (!current) return 0;
    Exchange(m_pCurrent, current);
  }
  m_nAccepted = source->m_nAccepted;
  m_nSecondFlag = source->m_nSecondFlag;
  const struct {
    const CRefPtrArray& from;
    CRefPtrArray& to;
  } lists[] = {{source->m_columns, m_columns},
               {source->m_keys, m_keys},
               {source->m_memos, m_memos},
               {source->m_compositeUniqueKeys, m_compositeUniqueKeys}};
  // Each list is emptied, then filled with the copies pCloneChild hands back; the list keeps that
  // reference, which is why a refused add gives it back.
  for (const auto& list : lists) {
    ReleaseAll(list.to);
    for (std::uint32_t i = 0; i < list.from.nGetCount(); ++i) {
      CColumn* column = pCloneChild(cloneMap, ColumnAt(list.from, i));
      if (!column) return 0;
      if (!list.to.Add(column)) {
        column->nRelease();
        SetHolderOutOfMemory(m_pErrorHolder);
        return 0;
      }
    }
  }
  CColumn* autoIdentifier = pCloneChild(cloneMap, source->m_pAutoIdentifier);
  // Exchange keeps the field's own reference, so the one pCloneChild handed over is given back.
  Exchange(m_pAutoIdentifier, autoIdentifier);
  if (autoIdentifier) autoIdentifier->nRelease();
  CColumn* unique = pCloneChild(cloneMap, source->m_pUnique);
  Exchange(m_pUnique, unique);
  if (unique) unique->nRelease();
  // Memos take the values the copied current record holds.
  for (std::uint32_t i = 0; i < m_columns.nGetCount(); ++i) {
    CColumn* column = ColumnAt(m_columns, i);
    // Each non-composite column prepares its field value against this copy, stopping at the first
    // refusal.
    if (!column->bIsCompositeKey() && !column->bPrepareFieldValue(this)) return 0;
  }
  return 1;
}

CTableDescription* CTableDescription::pClone(CHashTable& cloneMap) {
  // The holder and table given to the constructor are replaced by bCopyFrom with the source's
  // holder and the table's copy.
  return pCloneUnreferenced(new (std::nothrow) CTableDescription(m_pErrorHolder, m_pTable), m_pErrorHolder,
                            [&](CTableDescription* copy) { return copy->bCopyFrom(this, cloneMap); });
}

