/*
 * Builds the screens where the shop's floor is looked at and changed: a list of spaces with their
 * tables, a sheet offering a new table or space, and one form for each kind. All of them read and
 * write one shared store, reached through the container. The list redraws itself when the store
 * reports a change, and a click pushes a form holding its own copy of the record. Saving checks
 * the fields, then asks the store whether changes are allowed yet, and then runs a coroutine that
 * waits for the upload. Its answer decides whether the form closes or stays open with the back
 * end's words.
 */
#include "features/table_management/screens/table_management_screen.h"

#include "core/network/whole_list.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/qr_code_view.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/data/online_menu_link.h"
#include "features/table_management/providers/table_provider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

const QString kPurple = QStringLiteral("#6A1B9A");

// The label belongs to `parent` from the start, so callers need not keep it; they use the returned
// pointer for alignment, an object name or a layout.
QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setStyleSheet(style);
  return l;
}

// A row that opens something when clicked anywhere on it.
class TapRow : public QFrame {
 public:
  // `onTap` is kept by the row and runs long after the code that built it has returned, so it must
  // capture values or objects that outlive the row, not locals.
  TapRow(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release, and on the left button alone: a press that is dragged off the row before
  // letting go opens nothing. The labels laid in the row do not handle the mouse themselves, so a
  // click on the words arrives here too.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The caption's fixed width of 110 makes the inputs of all rows start at the same edge, and the
// stretch of 1 hands the rest of the line to the input. Adding `input` to the layout makes it a
// child of the row, whatever parent it was created with.
QWidget* formRow(const QString& caption, QWidget* input, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 6, 0, 6);
  auto* c = text(caption, QStringLiteral("color:#64748B;"), row);
  c->setFixedWidth(110);
  line->addWidget(c);
  line->addWidget(input, 1);
  return row;
}

// The field itself without its own caption: the row carries the caption.
FormField* bareField(const QString& hint, QWidget* parent) {
  auto* f = new FormField(QString(), QString(), hint, parent);
  return f;
}

// The scroll area takes ownership of `content`, which the forms create without a parent. Call it
// once the content has its layout and fields, as both forms do; being resizable, the content then
// follows the width of the view.
void scrollBody(QVBoxLayout* column, QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
}

}  // namespace

// --- the list -------------------------------------------------------------------

TableManagementScreen::TableManagementScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("TableManagementScreen"));
  auto [column, bar] = pushedScreenFrame(this, nav_, QStringLiteral("TABLE MANAGEMENT"));
  bar->titleLabel()->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(kPurple));
  auto* strip = new QWidget(this);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(12, 6, 12, 6);
  stripRow->addWidget(text(QStringLiteral("DEFAULT ALL"),
                           QStringLiteral("background:%1;color:white;font-weight:bold;border-radius:12px;padding:4px 12px;").arg(kPurple),
                           strip));
  stripRow->addStretch();
  column->addWidget(strip);
  // The layout as this till holds it waits here when the back end refused it for good.
  column->addWidget(NotDeliveredPanel::ofOne(
      TableManagementNotifier::layoutList().queue,
      [this] { return ref_.read(tableManagementProvider).sendRefusedAgain(); },
      [this] { return ref_.read(tableManagementProvider).letRefusalGo(); }, this));

  // The order in which the pages are added is their index: 0 the busy ring, 1 the empty message, 2
  // the list. refresh() and emptyText() use these bare numbers, so a page put in between means
  // changing both.
  body_ = new QStackedWidget(this);
  auto* loading = new QWidget(body_);
  auto* l = new QVBoxLayout(loading);
  l->addWidget(new BusyRing(32, loading), 0, Qt::AlignCenter);
  body_->addWidget(loading);
  auto* empty = text(QStringLiteral("No spaces or tables found. Add some!"), QStringLiteral("color:#64748B;"), body_);
  empty->setObjectName(QStringLiteral("TablesEmpty"));
  empty->setAlignment(Qt::AlignCenter);
  body_->addWidget(empty);
  auto* scroll = new QScrollArea(body_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  list_ = new QVBoxLayout(inner);
  // The bottom margin lets the last row scroll clear of the floating button, which covers the
  // lowest 72 pixels (56 of button and 16 of gap), less than the 80 left here.
  list_->setContentsMargins(0, 0, 0, 80);
  list_->setSpacing(0);
  // This stretch stays the last item of the list and pushes the blocks to the top. refresh()
  // counts on it when it works out where a block goes.
  list_->addStretch();
  scroll->setWidget(inner);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  // The button is in no layout, so nothing places it but the move() calls in refresh() and
  // resizeEvent(). Both use it without a null check, which is why it must exist before the
  // constructor calls refresh().
  add_ = new QToolButton(this);
  add_->setObjectName(QStringLiteral("AddTableOrSpace"));
  add_->setText(QStringLiteral("+"));
  add_->setFixedSize(56, 56);
  add_->setStyleSheet(QStringLiteral("QToolButton{background:#2563EB;color:white;border-radius:28px;font-size:26px;}"));
  connect(add_, &QToolButton::clicked, this, [this] { showAddTableSpaceBottomSheet(this, ref_, nav_); });

  // The signal tells of later changes only, so the call after it draws the state as it stands now.
  // With the screen as receiver, the connection ends when the screen is destroyed.
  connect(&ref_.read(tableManagementProvider), &StateNotifierBase::changed, this, &TableManagementScreen::refresh);
  refresh();
}

// Redraws everything from the store's state instead of patching single rows. While loading, or
// with neither spaces nor tables, it just switches the page and returns; blocks built earlier stay
// on the hidden page until the next full rebuild removes them.
void TableManagementScreen::refresh() {
  const auto& s = ref_.read(tableManagementProvider).state();
  // The floating button sits at the bottom right over the list.
  add_->move(width() - 72, height() - 72);
  add_->raise();
  if (s.isLoading) {
    body_->setCurrentIndex(0);
    return;
  }
  if (s.spaces.isEmpty() && s.tables.isEmpty()) {
    body_->setCurrentIndex(1);
    lines_.clear();
    return;
  }
  body_->setCurrentIndex(2);
  // deleteLater() frees the old blocks once control is back in the event loop, so a rebuild
  // reached from a click inside a block does not destroy the widget whose handler is still
  // running. Until then they are still in the layout beside the new ones.
  for (QWidget* b : blocks_) b->deleteLater();
  blocks_.clear();
  lines_.clear();
  QWidget* host = list_->parentWidget();
  for (int si = 0; si < s.spaces.size(); ++si) {
    const SpaceModel& space = s.spaces[si];
    auto* block = new QWidget(host);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QFrame(block);
    header->setStyleSheet(QStringLiteral("background:#F1F5F9;"));
    auto* hr = new QHBoxLayout(header);
    hr->addWidget(text(space.title, QStringLiteral("font-weight:bold;font-size:18px;"), header), 1);
    auto* edit = new QToolButton(header);
    edit->setObjectName(QStringLiteral("EditSpace"));
    edit->setText(QStringLiteral("\u270E"));
    edit->setToolTip(QStringLiteral("Edit Space"));
    edit->setStyleSheet(QStringLiteral("QToolButton{color:#334155;background:transparent;border:none;font-size:18px;}"));
    // The index stays right because a change to the store rebuilds the blocks with fresh indices;
    // openSpace() checks the range all the same.
    connect(edit, &QToolButton::clicked, this, [this, si] { openSpace(si); });
    edit->setMinimumSize(40, 40);
    hr->addWidget(edit);
    // A mark of the open block, as each table's row shows its own: nothing to press.
    hr->addWidget(text(QStringLiteral("\u25B2"), QStringLiteral("color:#94A3B8;"), header));
    col->addWidget(header);
    lines_ << space.title;
    for (const TableModel& t : s.tables) {
      // Tables are matched to the space by its id, not by its title or unique ID, and keep the
      // order they have in the store's list.
      if (t.spaceId != space.id) continue;
      // The click handler needs its own copy: `t` refers into the store's list, which may have
      // been replaced by the time the row is pressed.
      const QString id = t.id;
      auto* row = new TapRow([this, id] { openTable(id); }, block);
      row->setObjectName(QStringLiteral("TableRow"));
      // Naming the row in the selector keeps the border off the labels inside it, which a bare
      // rule would also reach.
      row->setStyleSheet(QStringLiteral("#TableRow{border-bottom:1px solid #E2E8F0;background:white;}"));
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(16, 8, 16, 8);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(0);
      texts->addWidget(text(t.tableNo, QStringLiteral("font-weight:bold;font-size:16px;"), row));
      texts->addWidget(text(t.shape, QStringLiteral("color:#64748B;"), row));
      rl->addLayout(texts, 1);
      rl->addWidget(text(QStringLiteral("\u25BC"), QStringLiteral("color:#94A3B8;"), row));
      col->addWidget(row);
      // Both values go into one arg() call, so a "%2" typed in a table number is left as it is and
      // not filled with the shape. Table "T-05" of shape "Circle" gives "  T-05 (Circle)", the two
      // leading blanks setting it under its space's title.
      lines_ << QStringLiteral("  %1 (%2)").arg(t.tableNo, t.shape);
    }
    // The place just before the closing stretch. With the stretch alone the count is 1 and the
    // first block goes to 0; the next finds a count of 2 and goes to 1. Old blocks still waiting
    // for deletion raise the count, but the new ones still land after them in the right order.
    list_->insertWidget(list_->count() - 1, block);
    blocks_.append(block);
  }
}

// The button keeps to the corner as the window changes: at 400 by 800 it moves to (328, 728), and
// its 56 pixels leave a gap of 16 on the right and below. raise() keeps it above the list.
void TableManagementScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  add_->move(width() - 72, height() - 72);
  add_->raise();
}

// The same titles and table lines as the list, as plain text. refresh() returns early while
// loading without touching them, so the lines of the last list drawn are still answered then.
QStringList TableManagementScreen::shownLines() const { return lines_; }

QString TableManagementScreen::emptyText() const {
  // The cast is unchecked and relies on page 1 being the label added in the constructor. On the
  // other two pages the answer is a null string.
  return body_->currentIndex() == 1 ? static_cast<QLabel*>(body_->widget(1))->text() : QString();
}

void TableManagementScreen::openSpace(int spaceIndex) {
  const auto& spaces = ref_.read(tableManagementProvider).state().spaces;
  if (spaceIndex < 0 || spaceIndex >= spaces.size()) return;
  // The space is copied because the builder below runs apart from this function's locals and the
  // form edits its own record. The builder holds that copy and a pointer to the container, nothing
  // of this screen.
  const SpaceModel space = spaces[spaceIndex];
  ProviderContainer* ref = &ref_;
  nav_.push([ref, space](Navigator& n) { return new ManageSpaceScreen(*ref, n, space); });
}

void TableManagementScreen::openTable(const QString& tableId) {
  // Looks the table up afresh by id, so the form opens with the values the store holds at the
  // click. When the id is no longer in the list, nothing opens.
  for (const TableModel& t : ref_.read(tableManagementProvider).state().tables)
    if (t.id == tableId) {
      ProviderContainer* ref = &ref_;
      const TableModel table = t;
      nav_.push([ref, table](Navigator& n) { return new ManageTableScreen(*ref, n, table); });
      return;
    }
}

// Returns the sheet already on show. `ref` and `nav` are kept as pointers by the card handlers, so
// both must outlive the sheet.
AppBottomSheet* showAddTableSpaceBottomSheet(QWidget* anchor, ProviderContainer& ref, Navigator& nav) {
  auto* sheet = new AppBottomSheet(anchor);
  sheet->setObjectName(QStringLiteral("AddTableSpaceBottomSheet"));
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(16, 24, 16, 24);
  ProviderContainer* r = &ref;
  Navigator* n = &nav;
  // Captures by reference, which holds because it is called only within this function. The click
  // handler inside outlives the call and therefore takes copies of `sheet` and `open`.
  auto makeCard = [&](const QString& title, std::function<void()> open) {
    auto* card = new QPushButton(title, body);
    // The object name is chosen by comparing the English title, so rewording "Add Table" in the
    // call below without changing it here would name both cards "AddSpaceCard".
    card->setObjectName(title == QLatin1String("Add Table") ? QStringLiteral("AddTableCard") : QStringLiteral("AddSpaceCard"));
    // A square at least, wider when its words need it (French runs longer).
    card->setMinimumSize(140, 140);
    card->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #E2E8F0;border-radius:12px;"
                                       "color:%1;font-weight:bold;font-size:18px;}").arg(kPurple));
    // The sheet is finished before the form is pushed, so it does not stay over the new screen.
    QObject::connect(card, &QPushButton::clicked, sheet, [sheet, open] {
      sheet->finish({});
      open();
    });
    // One stretch goes before each card and a last one after the loop of calls, so the spare width
    // is shared equally at the left, between the cards and at the right.
    row->addStretch();
    row->addWidget(card);
  };
  makeCard(QStringLiteral("Add Table"), [r, n] { n->push([r](Navigator& nv) { return new ManageTableScreen(*r, nv); }); });
  makeCard(QStringLiteral("Add Space"), [r, n] { n->push([r](Navigator& nv) { return new ManageSpaceScreen(*r, nv); }); });
  row->addStretch();
  sheet->setBody(body);
  sheet->present();
  return sheet;
}

// --- one table -------------------------------------------------------------------

ManageTableScreen::ManageTableScreen(ProviderContainer& ref, Navigator& nav, std::optional<TableModel> table, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), table_(std::move(table)) {
  setObjectName(QStringLiteral("ManageTableScreen"));
  auto [column, bar] = pushedScreenFrame(this, nav_, table_ ? QStringLiteral("EDIT TABLE") : QStringLiteral("MANAGE TABLE"));
  // A style without a selector also reaches the bar's children, so the buttons on it are given a
  // transparent background of their own.
  bar->setStyleSheet(QStringLiteral("background:%1;").arg(kPurple));
  bar->titleLabel()->setStyleSheet(QStringLiteral("color:white;font-weight:bold;"));
  // The bar is dark here: its back arrow in the theme's grey would not read.
  if (auto* back = bar->findChild<QToolButton*>(QStringLiteral("BackButton")))
    back->setStyleSheet(QStringLiteral("QToolButton{color:white;background:transparent;}"));
  save_ = new QToolButton(bar);
  save_->setObjectName(QStringLiteral("SaveTable"));
  save_->setText(QStringLiteral("\u2714 Save"));
  save_->setStyleSheet(QStringLiteral("QToolButton{color:white;font-weight:bold;background:transparent;}"));
  connect(save_, &QToolButton::clicked, this, &ManageTableScreen::saveTable);
  bar->addAction(save_);

  auto* content = new QWidget;
  auto* form = new QVBoxLayout(content);
  form->setContentsMargins(16, 16, 16, 16);
  tableNo_ = bareField(QStringLiteral("T-00"), content);
  // A new table starts with its number; a stored one opens for whichever field is to change.
  if (!table) focusWhenShown(this, tableNo_->lineEdit());
  size_ = bareField(QStringLiteral("4"), content);
  // Merely a hint to an on-screen keyboard to offer digits. The size is held as text, and
  // saveTable() asks no more than that it is not blank.
  size_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
  label_ = bareField(QStringLiteral("Label"), content);
  shape_ = new QComboBox(content);
  // A list's entries are not relabelled as widgets are: each is put in the
  // shown language, the shape kept in English as it is stored.
  for (const QString& shape : {QStringLiteral("Rectangle"), QStringLiteral("Circle"), QStringLiteral("Square")})
    shape_->addItem(shownText(shape), shape);
  space_ = new QComboBox(content);
  space_->setPlaceholderText(QStringLiteral("Select Space"));
  if (table_) {
    tableNo_->setText(table_->tableNo);
    size_->setText(table_->size);
    label_->setText(table_->label);
    // Matched on the English name kept as the entry's data, not on the translated words shown. A
    // stored shape that is not among the three leaves the first entry, "Rectangle", selected.
    if (const int at = shape_->findData(table_->shape); at >= 0) shape_->setCurrentIndex(at);
  }
  form->addWidget(formRow(QStringLiteral("Table No."), tableNo_, content));
  form->addWidget(formRow(QStringLiteral("Size"), size_, content));
  form->addWidget(formRow(QStringLiteral("Shape"), shape_, content));
  form->addWidget(formRow(QStringLiteral("Space"), space_, content));
  form->addWidget(formRow(QStringLiteral("Label"), label_, content));

  // Stays hidden and empty until the timer below fills it; for a new table, or without a shop id,
  // it is never shown.
  qrSection_ = new QWidget(content);
  qrSection_->hide();
  form->addWidget(qrSection_);
  form->addStretch();
  scrollBody(column, content, this);

  connect(&ref_.read(tableManagementProvider), &StateNotifierBase::changed, this, &ManageTableScreen::refreshSpaces);
  refreshSpaces();
  // The QR area waits for the shop id, read from the shop token alone.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop after the constructor is over, and not at all if the screen is gone
    // by then. qrLink() needs this id, so it must be set before the code is drawn.
    shopId_ = OnlineMenuLink::shopId();
    if (!table_ || shopId_.isEmpty()) return;
    auto* col = new QVBoxLayout(qrSection_);
    col->addWidget(text(QStringLiteral("Table QR Code"), QStringLiteral("font-weight:bold;font-size:16px;"), qrSection_));
    qrArea_ = new QFrame(qrSection_);
    qrArea_->setObjectName(QStringLiteral("QrArea"));
    qrArea_->setAttribute(Qt::WA_StyledBackground);
    qrArea_->setStyleSheet(QStringLiteral("#QrArea{background:white;}"));
    auto* inner = new QVBoxLayout(qrArea_);
    inner->setContentsMargins(16, 16, 16, 16);
    // The stored number, not what the field holds now.
    inner->addWidget(new QrCodeView(qrLink(), 200, qrArea_), 0, Qt::AlignHCenter);
    // The number sits inside the same frame as the code, and that frame is what the download is
    // given.
    auto* caption = text(table_->tableNo, QStringLiteral("color:black;font-weight:bold;font-size:24px;background:white;"), qrArea_);
    caption->setAlignment(Qt::AlignCenter);
    inner->addWidget(caption);
    col->addWidget(qrArea_, 0, Qt::AlignHCenter);
    download_ = new QPushButton(QStringLiteral("\u2B07  Download QR Code"), qrSection_);
    download_->setObjectName(QStringLiteral("DownloadQrCode"));
    download_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:6px;padding:8px 14px;}").arg(kPurple));
    // Fixed when the section is built, so it goes with the code drawn and not with later typing:
    // "T-05" gives "T-05_QR.png".
    const QString fileName = table_->tableNo + QStringLiteral("_QR.png");
    connect(download_, &QPushButton::clicked, this, [this, fileName] { QrDownloadUtil::downloadQrCode(qrArea_, fileName); });
    col->addWidget(download_, 0, Qt::AlignHCenter);
    qrSection_->show();
  });
}

// Empty for a table not stored yet, since its number could still change. For a stored one it joins
// the shop id and the stored number, so it is of use only after the timer has set the shop id.
QString ManageTableScreen::qrLink() const {
  if (!table_) return {};
  return OnlineMenuLink::forTable(OnlineMenuLink::base(), shopId_, table_->tableNo);
}

namespace {

// A layout the back end refused for good: its words, in red, on the form left
// open as typed (the layout waits on the "Not delivered" list meanwhile).
bool sayRefusal(QWidget* form, QAbstractButton* save, const QString& saveText, const std::optional<QString>& refusal,
                const QString& lead) {
  // No refusal means the upload failed in some other way: the caller then goes on to its "saved
  // locally" message and closes the form. With one, the button gets back the caption the busy mark
  // had replaced, and true tells the caller to stop there.
  if (!refusal) return false;
  save->setEnabled(true);
  save->setText(saveText);
  SnackBar::show(form, lead + *refusal, SnackBar::Kind::Error, 4000);
  return true;
}

}  // namespace

// Refills the list whenever the store changes, keeping the choice by id since positions may shift.
// What is selected now comes first, then the stored table's space. With spaces "a" and "b", a
// table stored in "b" gets index 1, and stays on it if a space is put in front, then at index 2.
void ManageTableScreen::refreshSpaces() {
  const auto& spaces = ref_.read(tableManagementProvider).state().spaces;
  const QString chosen = space_->currentIndex() >= 0 ? space_->currentData().toString() : (table_ ? table_->spaceId : QString());
  // Clearing and refilling would otherwise send out index changes that are not choices made by the
  // user.
  const QSignalBlocker block(space_);
  space_->clear();
  // Read as the space's chip on the tables' screen reads it: the program's
  // own name for the first space ("Main Space") in the shown language.
  for (const SpaceModel& s : spaces) space_->addItem(shownText(s.title), s.id);
  int at = chosen.isEmpty() ? -1 : space_->findData(chosen);
  // A new table starts in the first space.
  if (at < 0 && chosen.isEmpty() && !spaces.isEmpty()) at = 0;
  // A chosen id that is no longer in the list gives -1: the placeholder shows and saveTable() asks
  // for a space, instead of the table moving quietly to another one.
  space_->setCurrentIndex(at);
}

// Goes from the form's own checks to the store's, and marks the form busy only once all have
// passed, so each early return leaves the button ready for another try.
void ManageTableScreen::saveTable() {
  if (saving_) return;
  bool valid = true;
  // Both fields are checked even when the first fails, so all the missing ones are marked at once.
  // A null text clears the error of an earlier try, and a field of blanks counts as empty.
  for (FormField* f : {tableNo_, size_}) {
    const bool empty = f->text().trimmed().isEmpty();
    f->setError(empty ? QStringLiteral("Required") : QString());
    valid = valid && !empty;
  }
  if (!valid) return;
  if (space_->currentIndex() < 0) {
    SnackBar::show(this, QStringLiteral("Please select a space"), SnackBar::Kind::Warning, 4000);
    return;
  }
  if (const auto why = ref_.read(tableManagementProvider).refusalWhileUnread()) {
    SnackBar::show(this, *why, SnackBar::Kind::Error, 4000);
    return;
  }
  // The upload is awaited while the event loop runs on, so a second save could start in the
  // meantime; this flag stops it at the top of the function.
  saving_ = true;
  save_->setText(QStringLiteral("\u25CC"));
  save_->setEnabled(false);
  // The lambda captures nothing on purpose: it is gone when this function returns, while the
  // coroutine may still be waiting. Parameters are copied into the coroutine and live as long as
  // it does. QCoro starts the body at once, so the fields are read before the click handler ends.
  auto run = [](QPointer<ManageTableScreen> self, ProviderContainer* ref) -> QCoro::Task<void> {
    auto& store = ref->read(tableManagementProvider);
    // A screen without a shop id from its token names the new table with the store's.
    if (self->shopId_.isEmpty()) self->shopId_ = TableManagementNotifier::getShopId();
    TableModel t;
    // An edited table keeps its id, by which the store finds the record to replace. A new one
    // joins shop id and clock: shop "7" at 5000 ms gives "7_table_5000".
    t.id = self->table_ ? self->table_->id
                        : self->shopId_ + QStringLiteral("_table_") + QString::number(Clock::instance().nowMs());
    t.tableNo = self->tableNo_->text().trimmed();
    t.size = self->size_->text().trimmed();
    t.shape = self->shape_->currentData().toString();
    t.spaceId = self->space_->currentData().toString();
    t.label = self->label_->text().trimmed();
    const bool editing = self->table_.has_value();
    const bool synced = editing ? co_await store.updateTable(t) : co_await store.addTable(t);
    // The user may have left the form during the wait. The QPointer is then null, and nothing
    // below may touch the screen, its button or its navigator.
    if (!self) co_return;
    self->saving_ = false;
    if (!synced && sayRefusal(self, self->save_, QStringLiteral("\u2714 Save"), store.lastRefusal(),
                              QStringLiteral("Table not saved: ")))
      co_return;
    // The message is shown on the navigator because the form is about to be popped. The pointer is
    // taken out first, so the last steps do not go through the screen.
    Navigator* nav = &self->nav_;
    if (synced) SnackBar::show(nav, QStringLiteral("Table saved successfully!"), SnackBar::Kind::Success, 2000);
    else
      SnackBar::show(nav, QStringLiteral("Table saved locally, server sync failed. Retrying in background."),
                     SnackBar::Kind::Warning, 3000);
    nav->pop();
  };
  run(QPointer<ManageTableScreen>(this), &ref_);
}

// --- one space -------------------------------------------------------------------

ManageSpaceScreen::ManageSpaceScreen(ProviderContainer& ref, Navigator& nav, std::optional<SpaceModel> space, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), space_(std::move(space)) {
  setObjectName(QStringLiteral("ManageSpaceScreen"));
  auto [column, bar] = pushedScreenFrame(this, nav_, space_ ? QStringLiteral("EDIT SPACE") : QStringLiteral("SPACE MANAGEMENT"));
  bar->titleLabel()->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(kPurple));
  save_ = new QPushButton(space_ ? QStringLiteral("SAVE CHANGES") : QStringLiteral("ADD NEW SPACE"), bar);
  save_->setObjectName(QStringLiteral("SaveSpace"));
  save_->setStyleSheet(QStringLiteral("QPushButton{background:#15803D;color:white;font-weight:bold;border-radius:6px;padding:6px 12px;}"));
  connect(save_, &QPushButton::clicked, this, &ManageSpaceScreen::saveSpace);
  bar->addAction(save_);

  auto* content = new QWidget;
  auto* form = new QVBoxLayout(content);
  form->setContentsMargins(16, 16, 16, 16);
  form->addWidget(text(QStringLiteral("SPACE TITLE"), QStringLiteral("color:#64748B;font-weight:bold;"), content));
  title_ = bareField(QStringLiteral("Ex. 1st Floor"), content);
  // `space` was moved from in the initialiser list, yet a moved-from optional still says it holds
  // a value, so this is true for a new space alone. Read the contents from `space_`, never from
  // the parameter.
  if (!space) focusWhenShown(this, title_->lineEdit());
  form->addWidget(title_);
  form->addWidget(text(QStringLiteral("UNIQUE ID"), QStringLiteral("color:#64748B;font-weight:bold;"), content));
  uniqueId_ = bareField(QStringLiteral("Ex. 1st Floor"), content);
  form->addWidget(uniqueId_);
  unrestricted_ = new QRadioButton(QStringLiteral("Show unrestricted items along with items restricted to this space"), content);
  restricted_ = new QRadioButton(QStringLiteral("Only show items restricted to this space"), content);
  // The two buttons share a parent, which makes them exclude each other, so saveSpace() needs to
  // look at one of them only.
  for (QRadioButton* choice : {unrestricted_, restricted_}) {
    sizeForFinger(choice);
    form->addWidget(choice);
  }
  form->addStretch();
  if (space_) {
    title_->setText(space_->title);
    uniqueId_->setText(space_->uniqueId);
  }
  (space_ && space_->restrictItems ? restricted_ : unrestricted_)->setChecked(true);
  scrollBody(column, content, this);
}

void ManageSpaceScreen::saveSpace() {
  if (saving_) return;
  // Both are worked out before either is reported, so a form with two blank fields shows two
  // errors.
  const bool noTitle = title_->text().trimmed().isEmpty();
  const bool noId = uniqueId_->text().trimmed().isEmpty();
  title_->setError(noTitle ? QStringLiteral("Please enter space title") : QString());
  uniqueId_->setError(noId ? QStringLiteral("Please enter unique ID") : QString());
  if (noTitle || noId) return;
  if (const auto why = ref_.read(tableManagementProvider).refusalWhileUnread()) {
    SnackBar::show(this, *why, SnackBar::Kind::Error, 4000);
    return;
  }
  saving_ = true;
  save_->setEnabled(false);
  save_->setText(QStringLiteral("\u25CC"));
  auto run = [](QPointer<ManageSpaceScreen> self, ProviderContainer* ref) -> QCoro::Task<void> {
    auto& store = ref->read(tableManagementProvider);
    const QString shopId = TableManagementNotifier::getShopId();
    SpaceModel s;
    // The id is what tables carry as their space, and it is separate from the unique ID typed in
    // the form. Editing keeps it, so changing the title or unique ID leaves the tables in their
    // space.
    s.id = self->space_ ? self->space_->id : shopId + QStringLiteral("_space_") + QString::number(Clock::instance().nowMs());
    s.title = self->title_->text().trimmed();
    s.uniqueId = self->uniqueId_->text().trimmed();
    s.restrictItems = self->restricted_->isChecked();
    const bool editing = self->space_.has_value();
    const bool synced = editing ? co_await store.updateSpace(s) : co_await store.addSpace(s);
    // Same rule as in the table form: after the wait the screen may be gone, so this test comes
    // before any use of it.
    if (!self) co_return;
    self->saving_ = false;
    // The caption is worked out again because it depends on whether a stored space was opened, and
    // the busy mark has overwritten it.
    if (!synced && sayRefusal(self, self->save_,
                              self->space_ ? QStringLiteral("SAVE CHANGES") : QStringLiteral("ADD NEW SPACE"),
                              store.lastRefusal(), QStringLiteral("Space not saved: ")))
      co_return;
    Navigator* nav = &self->nav_;
    if (synced) SnackBar::show(nav, QStringLiteral("Space saved successfully!"), SnackBar::Kind::Success, 2000);
    else
      SnackBar::show(nav, QStringLiteral("Space saved locally, server sync failed. Retrying in background."),
                     SnackBar::Kind::Warning, 3000);
    nav->pop();
  };
  run(QPointer<ManageSpaceScreen>(this), &ref_);
}

}  // namespace tallimor
