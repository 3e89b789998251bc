/*
 * Serves one day's expenses to a table view and supplies the editors for its cells. A keystroke or
 * chosen mode goes from the editor through setModelData to setData, which only emits edited; the
 * table shows the result once setRows delivers fresh rows. Because those rows arrive while a cell
 * may still be open, setRows swaps them in as gently as it can, and setEditorData leaves a line
 * editor alone once it is filled. Texts refused for saving travel inside each row with their
 * marks, so data and initStyleOption can show them in place of stored values.
 */
#include "features/expenses/screens/expense_day_model.h"

#include "core/providers/settings_fields.h"
#include "core/widgets/shown_texts.h"
#include "core/utils/paise.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QCompleter>
#include <QHash>
#include <QLineEdit>

namespace tallimor {
namespace {

// The text an editor last handed to the model: closing the editor hands it
// once more, and that must not count as a second edit.
const char* const kSentProperty = "sentText";

}  // namespace

// Used for both the painted empty cell and the editor's placeholder, so the two read alike.
// Columns without a hint give an empty string.
QString ExpenseDayModel::hint(int column) {
  switch (column) {
    case Name: return QStringLiteral("Name");
    case Product: return QStringLiteral("Product");
    case Rate: return QStringLiteral("0");
    default: return {};
  }
}

// Becomes the editor's object name: the rate cell of id "7" gives "rate_7". The two button columns
// have no editor and give an empty string.
QString ExpenseDayModel::cellKey(int column, const QString& id) {
  switch (column) {
    case Name: return QStringLiteral("name_") + id;
    case Product: return QStringLiteral("product_") + id;
    case Rate: return QStringLiteral("rate_") + id;
    case Mode: return QStringLiteral("mode_") + id;
    default: return {};
  }
}

// Takes one of three paths. The same ids in the same order are replaced in place; the same ids in
// another order become a layout change; anything else is a full reset, which makes the view drop
// its open editors. Example: a, b, c arriving as c, a, b fills newRowOf with c=0, a=1, b=2, so an
// editor open on c moves from row 2 to row 0.
void ExpenseDayModel::setRows(QList<Row> rows) {
  const bool sameCount = rows.size() == rows_.size();
  bool sameOrder = sameCount;
  for (qsizetype i = 0; sameOrder && i < rows.size(); ++i)
    sameOrder = rows[i].expense.id == rows_[i].expense.id;
  // The same expenses in another order (a rate typed under a sort): where
  // each row went, so the open editor moves with its row.
  QHash<QString, int> newRowOf;
  bool moved = false;
  if (sameCount && !sameOrder) {
    newRowOf.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) newRowOf.insert(rows[i].expense.id, i);
    // Two rows of one id could not be told apart.
    moved = newRowOf.size() == rows.size();
    // Each id now shown must be found among the new ones: newRowOf.value gives 0 for an unknown
    // id, which would carry an editor onto the first row.
    for (qsizetype i = 0; moved && i < rows_.size(); ++i) moved = newRowOf.contains(rows_[i].expense.id);
  }
  if (!sameOrder && !moved) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  if (moved) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The new positions are worked out while rows_ still holds the old order, since a persistent
    // index knows only its old row number and the id has to be looked up there. Replacing rows_
    // first would map editors to the wrong expenses.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
      after.append(index(newRowOf.value(rows_[i.row()].expense.id), i.column()));
    rows_ = std::move(rows);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  } else {
    // Ids and positions are unchanged, so the view's indexes stay valid and only the contents need
    // repainting.
    rows_ = std::move(rows);
  }
  // Sent after a move as well, because a layout change reports new positions but not changed
  // contents. With no rows the last index would be row -1, so nothing is sent.
  if (!rows_.isEmpty()) emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
}

QList<ExpenseModel> ExpenseDayModel::expenses() const {
  QList<ExpenseModel> out;
  out.reserve(rows_.size());
  for (const Row& r : rows_) out.append(r.expense);
  return out;
}

// The table is flat: Qt asks for children of a cell too, and a valid parent must answer 0.
int ExpenseDayModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ExpenseDayModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ExpenseDayModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& r = rows_.at(index.row());
  const ExpenseModel& e = r.expense;
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // A refused text wins over the stored value for painting and editing alike. Looking for the
      // entry rather than for a non-empty text matters: a name cleared to "" is an entry too and
      // must show as empty, not as the old name.
      if (const auto t = r.typed.constFind(column); t != r.typed.constEnd()) return *t;
      // Shown as money; typed as the number alone.
      if (column == Rate && role == Qt::DisplayRole && !r.rateText.isEmpty())
        return activeCurrencySymbol + moneyAmountText(e.rate);
      // A rate gets here when an editor asks for it or when rateText is empty. The empty text is
      // returned as it is, which lets the delegate paint the hint instead of an amount of zero.
      switch (column) {
        case Name: return e.name;
        case Product: return e.product;
        case Rate: return r.rateText;
        // The way paid is one of the program's words: read in the shown language, kept in English.
        case Mode: return role == Qt::DisplayRole ? shownText(e.paymentMode) : e.paymentMode;
        case Saved: return QStringLiteral("✔");
        case Delete: return QStringLiteral("🗑");
      }
      break;
    case MarkRole:
      // An unmarked column gives an empty string, which initStyleOption takes as "no mark".
      return r.marks.value(column);
    case Qt::ToolTipRole:
      if (r.marks.contains(column)) return r.marks.value(column);
      if (column == Saved) return shownText(QStringLiteral("Saved"));
      if (column == Delete) return shownText(QStringLiteral("Delete"));
      break;
    case Qt::ForegroundRole:
      if (column == Saved) return QColor(0x2E, 0x7D, 0x32);
      if (column == Delete) return QColor(0xD3, 0x2F, 0x2F);
      break;
    case Qt::BackgroundRole:
      // Tested before the search hit, so a rate that is both refused and found keeps the refusal
      // colour.
      if (r.marks.contains(column)) return QBrush(QColor(0xFF, 0xEB, 0xEE));
      if (column == Rate && r.searchHit) return QBrush(QColor(0xFF, 0xF9, 0xC4));
      break;
    default:
      break;
  }
  return {};
}

QVariant ExpenseDayModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    // A header is painted from here: the language hook never sees it.
    case Name: return shownText(QStringLiteral("Name"));
    case Product: return shownText(QStringLiteral("Product"));
    case Rate: return shownText(QStringLiteral("Rate"));
    case Mode: return shownText(QStringLiteral("Mode"));
    default: return QString();
  }
}

Qt::ItemFlags ExpenseDayModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  // Relies on the enum order: Name to Mode come before the button columns. Those stay enabled, so
  // clicks on them are still reported, but they can be neither selected nor edited.
  if (index.column() <= Mode) f |= Qt::ItemIsEditable | Qt::ItemIsSelectable;
  return f;
}

// Returns true although rows_ is untouched: the edit has been passed on, not stored. No
// dataChanged is emitted here; setRows does that when the rows come back.
bool ExpenseDayModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size() || index.column() > Mode) return false;
  emit edited(rows_.at(index.row()).expense.id, index.column(), value.toString());
  return true;
}

ExpenseCellDelegate::ExpenseCellDelegate(Completions completions, QObject* parent)
    : QStyledItemDelegate(parent), completions_(std::move(completions)) {}

// Works only when the view sits directly on an ExpenseDayModel; with another model in between the
// cast fails and no editor opens.
QWidget* ExpenseCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ExpenseDayModel*>(index.model());
  if (!model) return nullptr;
  const int column = index.column();
  const QString key = ExpenseDayModel::cellKey(column, model->expense(index.row()).id);
  // createEditor is const, but commitData and closeEditor are non-const signals that the
  // connections below emit later.
  auto* self = const_cast<ExpenseCellDelegate*>(this);
  if (column == ExpenseDayModel::Mode) {
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    box->addItems(ExpenseDayModel::kModes);
    // activated fires only for a choice made by the user, so the setCurrentIndex in setEditorData
    // does not commit anything. A choice is complete in itself, hence commit and close together.
    connect(box, &QComboBox::activated, self, [self, box](int i) {
      if (i < 0) return;
      emit self->commitData(box);
      emit self->closeEditor(box);
    });
    return box;
  }
  auto* field = new QLineEdit(parent);
  field->setObjectName(key);
  field->setPlaceholderText(ExpenseDayModel::hint(column));
  if (column == ExpenseDayModel::Rate) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  if (column == ExpenseDayModel::Name || column == ExpenseDayModel::Product) {
    // Asked once, as the editor opens; the suggestions do not change while it stays open.
    const QStringList options = completions_ ? completions_(column) : QStringList();
    if (!options.isEmpty()) {
      auto* completer = new QCompleter(options, field);
      completer->setCaseSensitivity(Qt::CaseInsensitive);
      // Matches anywhere in the entry: typing "oil" also offers "Engine Oil".
      completer->setFilterMode(Qt::MatchContains);
      completer->setMaxVisibleItems(5);
      completer->popup()->setFixedWidth(150);
      field->setCompleter(completer);
      // A chosen suggestion is handled like typing it.
      connect(completer, qOverload<const QString&>(&QCompleter::activated), self,
              [self, field] { emit self->commitData(field); });
    }
  }
  // textEdited rather than textChanged: filling the field with setText must not count as an edit.
  connect(field, &QLineEdit::textEdited, self, [self, field] { emit self->commitData(field); });
  return field;
}

void ExpenseCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString value = index.data(Qt::EditRole).toString();
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // A stored mode outside kModes gives index -1, so the box opens with nothing chosen, and
    // setModelData then writes nothing until a mode is picked.
    box->setCurrentIndex(ExpenseDayModel::kModes.indexOf(value));
    return;
  }
  auto* field = qobject_cast<QLineEdit*>(editor);
  // Filled once, when it opens. Every keystroke's change comes back to the
  // row, and the view hands it on to the open editor: the text being typed
  // ("12." read as 12.0) and its cursor stay as typed.
  if (!field || field->property(kSentProperty).isValid()) return;
  field->setText(value);
  // Recorded at filling too, so closing an editor nobody typed in sends nothing.
  field->setProperty(kSentProperty, value);
}

void ExpenseCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // Compared with the edit role, which holds the untranslated mode, as the box's own entries do.
    // Picking the mode already set is no edit.
    if (box->currentIndex() < 0 || box->currentText() == index.data(Qt::EditRole).toString()) return;
    model->setData(index, box->currentText());
    return;
  }
  auto* field = qobject_cast<QLineEdit*>(editor);
  // Example: a field opened with "120" and typed to "1205" sends "1205" once; the commit on
  // closing finds the same text in the property and stops here.
  if (!field || field->property(kSentProperty).toString() == field->text()) return;
  // Set before the model is told, so a further commit arriving while the edit is being handled
  // compares with the new text.
  field->setProperty(kSentProperty, field->text());
  model->setData(index, field->text());
}

// Picks between three looks in order: a marked cell in red, a filled cell unchanged, an empty cell
// with its grey hint.
void ExpenseCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QString mark = index.data(ExpenseDayModel::MarkRole).toString();
  if (!mark.isEmpty()) {
    // A refused cell says why in red; what was typed stays in its editor.
    option->palette.setColor(QPalette::Text, QColor(0xC6, 0x28, 0x28));
    // A refused text that is not empty stays visible in red, and its reason is then read from the
    // tooltip; only an empty cell has room for the reason itself.
    if (option->text.isEmpty()) option->text = mark;
    return;
  }
  if (!option->text.isEmpty()) return;
  // An empty cell shows what belongs in it, as its editor does.
  option->text = ExpenseDayModel::hint(index.column());
  option->palette.setColor(QPalette::Text, QColor(0x9E, 0x9E, 0x9E));
}

}  // namespace tallimor
