/*
 * Shows the clients with their deducted products as a numbered table, and offers search, hiding
 * for the day, printing and the dialogs that change clients and products. The clients notifier
 * holds the data; the screen watches it and builds the table again from its state in rebuild().
 * Dialogs get a callback that leads to a save coroutine here, which calls the notifier and answers
 * nullopt for success or a text for a refusal. Hidden ids are the screen's own state, stored in
 * the preferences. Coroutines may outlast the screen, so they test a QPointer before touching it
 * after an await.
 */
#include "features/clients/screens/client_details_screen.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/clients/data/deducted_slip.h"
#include "features/clients/dialogs/client_dialogs.h"
#include "features/clients/providers/clients_provider.h"
#include "features/customers/providers/customer_provider.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/printing/print_job_queue.h"
#include "core/widgets/plain_label.h"
#include "features/printing/widgets/not_printed_text.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// The object name is what control() finds the button by, so it must stay the same when the glyph
// or tooltip changes. The button has no parent yet; the layout it is added to gives it one.
QToolButton* smallButton(const char* name, const QString& glyph, const QString& tip) {
  auto* b = new QToolButton;
  b->setObjectName(QLatin1String(name));
  b->setText(glyph);
  b->setToolTip(tip);
  b->setStyleSheet(QStringLiteral("QToolButton{background:transparent; border:none; color:#546e7a; font-size:14px;}"));
  b->setMinimumSize(40, 40);
  return b;
}

// The client column holds the name and three 40 px buttons beside it.
constexpr int kClientColumnWidth = 300;
// The fixed columns take 65 + 300 + 120 + 240 = 725 px, which leaves 95 px, less margins and
// spacing, for the product name at the narrowest. Widening a column means raising this number too.
constexpr int kMinTableWidth = 820;

}  // namespace

// The day is part of the key, so hiding lasts for that day: the next day's key has no stored list
// and reads as empty.
QString ClientDetailsScreen::hiddenKeyFor(const QDate& day) {
  return QStringLiteral("deducted_hidden_client_ids_") + day.toString(QStringLiteral("yyyy-MM-dd"));
}

ClientDetailsScreen::ClientDetailsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("ClientDetailsScreen"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new AppBar(this);
  // A back button is added just when the navigator has something to pop.
  if (nav_.count() > 0) {
    QToolButton* back = bar->addBackButton();
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, [this] { nav_.pop(); });
  }
  bar->setTitle(QString::fromUtf8("\U0001F465 ") + QStringLiteral("Client Details (Deducted Section)"));
  bar->setNote(QStringLiteral("Manage client details and deducted products"));
  print_ = new QToolButton;
  print_->setObjectName(QStringLiteral("printDeducted"));
  print_->setText(QString::fromUtf8("\U0001F5A8"));
  print_->setToolTip(QStringLiteral("Print Deducted Products Bill (Thermal Printer)"));
  // The task returned by the coroutine is dropped; printing goes on by itself and reports through
  // a snack bar.
  connect(print_, &QToolButton::clicked, this, [this] { printDeductedProductsReceipt(); });
  bar->addAction(print_);
  auto* refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("refreshClients"));
  refresh->setText(QStringLiteral("\u21BB"));
  refresh->setToolTip(QStringLiteral("Refresh Data"));
  connect(refresh, &QToolButton::clicked, this, [this] { ref_.read(clientsProvider).fetchClients(); });
  bar->addAction(refresh);
  root->addWidget(bar);

  auto* tools = new QWidget;
  auto* tr = new QHBoxLayout(tools);
  tr->setContentsMargins(12, 8, 12, 8);
  search_ = new QLineEdit;
  focusWhenShown(this, search_);
  search_->setObjectName(QStringLiteral("clientSearch"));
  search_->setPlaceholderText(QStringLiteral("Search client name..."));
  search_->setMinimumHeight(40);
  tr->addWidget(search_, 1);
  clear_ = smallButton("clearClientSearch", QStringLiteral("\u2715"), QStringLiteral("Clear"));
  clear_->hide();
  // Clearing the field fires textChanged, so the handler below also empties the notifier's query
  // and hides this button. There is no second place to keep in step.
  connect(clear_, &QToolButton::clicked, this, [this] { search_->clear(); });
  tr->addWidget(clear_);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    clear_->setVisible(!t.isEmpty());
    ref_.read(clientsProvider).setSearchQuery(t);
  });
  chip_ = new QPushButton;
  chip_->setObjectName(QStringLiteral("hiddenChip"));
  chip_->hide();
  // Switches between leaving hidden clients out of the table and showing them dimmed. It changes
  // the view alone: hidden_ stays as it is, and printing is handed the same ids in both modes.
  connect(chip_, &QPushButton::clicked, this, [this] {
    hideHidden_ = !hideHidden_;
    rebuild();
  });
  tr->addWidget(chip_);
  addClient_ = new AppButton(QStringLiteral("Add New Client"));
  addClient_->setObjectName(QStringLiteral("addNewClient"));
  connect(addClient_, &QPushButton::clicked, this, [this] { showAddClientDialog(); });
  tr->addWidget(addClient_);
  root->addWidget(tools);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:#e0e0e0;"));
  root->addWidget(divider);

  // The order in which pages are added is their index: 0 loading, 1 empty, 2 table. rebuild(),
  // emptyMessage() and showsLoading() use these numbers directly, so a new page belongs at the
  // end.
  body_ = new QStackedWidget;
  auto* loading = plainLabel(QStringLiteral("\u231B\nLoading client details..."), QStringLiteral("color:#78909c;"));
  loading->setObjectName(QStringLiteral("clientsLoading"));
  loading->setAlignment(Qt::AlignCenter);
  body_->addWidget(loading);
  auto* emptyPage = new QWidget;
  auto* ec = new QVBoxLayout(emptyPage);
  ec->addStretch();
  auto* icon = plainLabel(QString::fromUtf8("\U0001F50E"), QStringLiteral("font-size:40px; color:#b0bec5;"));
  icon->setAlignment(Qt::AlignCenter);
  ec->addWidget(icon);
  empty_ = plainLabel({}, QStringLiteral("color:#546e7a; font-size:15px;"));
  empty_->setAlignment(Qt::AlignCenter);
  ec->addWidget(empty_);
  auto* addNow = new QPushButton(QStringLiteral("Add Client Now"));
  addNow->setObjectName(QStringLiteral("addClientNow"));
  addNow->setStyleSheet(QStringLiteral("QPushButton{background:transparent; border:1px solid #d32f2f; color:#d32f2f;"
                                       "border-radius:6px; padding:6px 14px;}"));
  connect(addNow, &QPushButton::clicked, this, [this] { showAddClientDialog(); });
  ec->addWidget(addNow, 0, Qt::AlignHCenter);
  ec->addStretch();
  body_->addWidget(emptyPage);

  // The table keeps at least 760 wide and scrolls sideways; its groups scroll down.
  tableArea_ = new QScrollArea;
  tableArea_->setObjectName(QStringLiteral("clientTableArea"));
  tableArea_->setWidgetResizable(true);
  // Two scroll areas share the work. This outer one moves header and rows sideways together, so
  // the columns stay under their titles; the inner one scrolls the groups down, so the header
  // stays in sight. Each has the other direction's bar switched off.
  tableArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* table = new QWidget;
  table->setMinimumWidth(kMinTableWidth);
  auto* tc = new QVBoxLayout(table);
  tc->setContentsMargins(0, 0, 0, 0);
  tc->setSpacing(0);
  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("clientHeader"));
  header->setStyleSheet(QStringLiteral("#clientHeader{background:#263238;} QLabel{color:white; font-weight:700;}"));
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(8, 8, 8, 8);
  // A width of 0 marks the column that takes the remaining space. The fixed widths are repeated in
  // buildClientGroupRow(), and the two must agree or the titles drift away from their columns.
  auto head = [&](const QString& t, int w) {
    auto* l = plainLabel(t);
    if (w > 0) l->setFixedWidth(w);
    hr->addWidget(l, w > 0 ? 0 : 1);
  };
  head(QStringLiteral("S.No."), 65);
  head(QStringLiteral("Client Name"), kClientColumnWidth);
  head(QStringLiteral("Product"), 0);
  head(QStringLiteral("Qty"), 120);
  head(QStringLiteral("Action"), 240);
  tc->addWidget(header);
  auto* groupsArea = new QScrollArea;
  groupsArea->setWidgetResizable(true);
  groupsArea->setFrameShape(QFrame::NoFrame);
  groupsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  // Holds nothing but what rebuild() puts in, since rebuild() empties this layout completely each
  // time.
  groups_ = new QVBoxLayout(inner);
  groups_->setContentsMargins(0, 0, 0, 0);
  groups_->setSpacing(0);
  groupsArea->setWidget(inner);
  tc->addWidget(groupsArea, 1);
  tableArea_->setWidget(table);
  auto* card = new QWidget;
  auto* cardCol = new QVBoxLayout(card);
  cardCol->setContentsMargins(12, 12, 12, 12);
  cardCol->addWidget(tableArea_);
  body_->addWidget(card);
  root->addWidget(body_, 1);

  // The field starts empty, so the list does too: an earlier visit's search is not kept out of sight.
  if (!ref_.read(clientsProvider).state().searchQuery.isEmpty()) ref_.read(clientsProvider).setSearchQuery(QString());
  watch(ref_, clientsProvider, this, [this] { rebuild(); });
  // Called by hand once, so that a page is chosen and the chip is set before the first fetch
  // reports anything.
  rebuild();
  // Waits for the event loop, so the constructor has returned before the fetch and the preferences
  // start changing the screen. With `this` as the context object, the call is dropped if the
  // screen is destroyed first.
  QTimer::singleShot(0, this, [this] {
    ref_.read(clientsProvider).fetchClients();
    loadHiddenClients();
  });
}

void ClientDetailsScreen::loadHiddenClients() {
  const QString key = hiddenKeyFor(Clock::instance().now().date());
  const QStringList stored = PreferencesStore::instance()->getStringList(key).value_or(QStringList());
  // The stored list replaces what was in memory. Ids are kept as decimal texts; one that does not
  // parse is skipped and a repeated one is taken once, so "12", "x", "12" gives just 12. The
  // chip's number depends on there being no duplicates.
  hidden_.clear();
  for (const QString& s : stored) {
    bool ok = false;
    const qint64 id = s.toLongLong(&ok, 10);
    if (ok && !hidden_.contains(id)) hidden_ << id;
  }
  rebuild();
}

void ClientDetailsScreen::toggleClientVisibility(qint64 id) {
  if (hidden_.contains(id)) hidden_.removeAll(id);
  else hidden_ << id;
  rebuild();
  // The whole list is written, not the one change, so showing the last hidden client again stores
  // an empty list.
  QStringList out;
  for (qint64 h : hidden_) out << QString::number(h);
  // The day of the change, not of the opening: a board left open overnight writes to the new day.
  PreferencesStore::instance()->setStringList(hiddenKeyFor(Clock::instance().now().date()), out);
}

// Builds the table from nothing out of the notifier's state, hidden_ and hideHidden_. Whatever
// changes one of these has to end in a call here. Row widgets do not survive it, so no pointer to
// one may be kept outside groupWidgets_.
void ClientDetailsScreen::rebuild() {
  const ClientsState state = ref_.read(clientsProvider).state();
  chip_->setVisible(!hidden_.isEmpty());
  chip_->setText(hideHidden_ ? QString::fromUtf8("\U0001F6AB ") + QString::number(hidden_.size()) + QStringLiteral(" Hidden [Tap to Show]")
                             : QString::fromUtf8("\U0001F441 ") + QString::number(hidden_.size()) + QStringLiteral(" Hidden [Tap to Hide]"));
  chip_->setStyleSheet(hideHidden_ ? QStringLiteral("QPushButton{background:#ffebee; color:#c62828; border-radius:12px; padding:4px 10px;}")
                                   : QStringLiteral("QPushButton{background:#eceff1; color:#37474f; border-radius:12px; padding:4px 10px;}"));
  // takeAt() hands the item over but does not delete its widget, so both are deleted here. For the
  // stretch at the end widget() is null, and deleting null does nothing.
  while (QLayoutItem* item = groups_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Cleared before the early returns below: the pointers lead to widgets just deleted, and
  // control() would otherwise hand them out on the loading and empty pages.
  groupWidgets_.clear();
  groupTexts_.clear();
  // A fetch sets this flag even when clients are already known, so the table gives way to the
  // loading page until the answer or the failure is in.
  if (state.isLoading) {
    body_->setCurrentIndex(0);
    return;
  }
  QList<ClientItem> visible;
  // The search comes first and hiding second. With the chip set to show them, hidden clients stay
  // in the list and are marked by buildClientGroupRow().
  for (const ClientItem& c : state.filteredClients())
    if (!hideHidden_ || !hidden_.contains(c.id)) visible << c;
  if (visible.isEmpty()) {
    empty_->setText(state.searchQuery.isEmpty() ? QStringLiteral("No clients added yet.")
                                                : QStringLiteral("No clients found matching \"") + state.searchQuery + QLatin1Char('"'));
    body_->setCurrentIndex(1);
    return;
  }
  // Numbers count the rows on show from 1, not the clients in the list: if the second of three
  // clients is filtered out, the third gets number 2. `last` drops the bottom border of the final
  // row.
  for (int i = 0; i < visible.size(); ++i) {
    QWidget* g = buildClientGroupRow(visible.at(i), i + 1 == visible.size(), i + 1);
    groups_->addWidget(g);
    groupWidgets_ << g;
  }
  // Takes up the spare height, so a few groups sit at the top instead of being spread out.
  groups_->addStretch();
  // Narrow screens keep the sideways bar on show so the hidden columns are not missed.
  tableArea_->setHorizontalScrollBarPolicy(width() < 700 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  body_->setCurrentIndex(2);
}

// Builds one client's row: number, name block with three buttons, and one sub-row per product. It
// also appends the row's text to groupTexts_, so it has to run once per shown client and in order,
// or groupTexts() no longer matches groupWidgets_.
QWidget* ClientDetailsScreen::buildClientGroupRow(const ClientItem& client, bool last, int number) {
  const bool hidden = hidden_.contains(client.id);
  auto* group = new QFrame;
  group->setObjectName(QStringLiteral("clientGroup"));
  // The selector names the object, so the border and background stay on the group and are not
  // inherited by the labels and buttons inside.
  group->setStyleSheet(QStringLiteral("#clientGroup{%1 %2}")
                           .arg(last ? QString() : QStringLiteral("border-bottom:2px solid #90a4ae;"),
                                hidden ? QStringLiteral("background:#eceff1;") : QStringLiteral("background:white;")));
  if (hidden) {
    // Dims the whole group, buttons included, without disabling it: the eye must still work to
    // bring the client back. setGraphicsEffect() takes ownership of the effect.
    auto* dim = new QGraphicsOpacityEffect(group);
    dim->setOpacity(0.45);
    group->setGraphicsEffect(dim);
  }
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(8, 6, 8, 6);
  auto* num = plainLabel(QString::number(number), hidden ? QStringLiteral("color:#9e9e9e;") : QString());
  num->setFixedWidth(65);
  row->addWidget(num, 0, Qt::AlignTop);

  auto* clientCell = new QWidget;
  clientCell->setFixedWidth(kClientColumnWidth);
  auto* cc = new QHBoxLayout(clientCell);
  cc->setContentsMargins(0, 0, 0, 0);
  auto* nameBlock = new QFrame;
  nameBlock->setObjectName(QStringLiteral("name"));
  nameBlock->setCursor(Qt::PointingHandCursor);
  nameBlock->setMinimumHeight(40);
  // A QFrame has no clicked signal, so the id is left on the widget as a property and
  // eventFilter() reads it back on a mouse release. The object name "name" is the other half of
  // that agreement.
  nameBlock->setProperty("clientId", client.id);
  nameBlock->installEventFilter(this);
  auto* nb = new QVBoxLayout(nameBlock);
  nb->setContentsMargins(0, 0, 0, 0);
  auto* name = plainLabel({}, hidden ? QStringLiteral("color:#9e9e9e; text-decoration:line-through; font-weight:600;")
                                : QStringLiteral("color:#263238; text-decoration:underline; font-weight:600;"));
  // At most two lines: whatever does not fit ends in an ellipsis.
  const QFontMetrics fm(name->font());
  const int width = 150;
  // The info sign is part of the measured text, so it counts towards the width and may itself fall
  // to the second line or into the ellipsis.
  const QString full = client.name + QStringLiteral(" \u24D8");
  QString firstLine = full;
  QString second;
  // Characters are taken off until the first line fits, at least one staying, then the cut goes
  // back to the last space. If "Green Valley Ho" fits of "Green Valley Hotel", the last space is
  // at index 12, so the lines are "Green Valley" and "Hotel" with the sign. A name with no space
  // to break at is cut inside the word.
  if (fm.horizontalAdvance(full) > width) {
    int cut = full.size();
    while (cut > 1 && fm.horizontalAdvance(full.left(cut)) > width) --cut;
    const int space = full.left(cut).lastIndexOf(QLatin1Char(' '));
    if (space > 0) cut = space;
    firstLine = full.left(cut);
    second = fm.elidedText(full.mid(cut).trimmed(), Qt::ElideRight, width);
  }
  name->setText(second.isEmpty() ? firstLine : firstLine + QLatin1Char('\n') + second);
  // The label takes 160 px and the three buttons 3 x 40 = 120, together 280 of the column's 300;
  // the rest is left for spacing.
  name->setFixedWidth(width + 10);
  nb->addWidget(name);
  if (hidden) {
    auto* badge = plainLabel(QStringLiteral("Hidden for Today"), QStringLiteral("background:#c62828; color:white; border-radius:4px; padding:0 4px; font-size:10px;"));
    badge->setObjectName(QStringLiteral("hiddenBadge"));
    nb->addWidget(badge, 0, Qt::AlignLeft);
  }
  if (!client.phone.isEmpty()) nb->addWidget(plainLabel(QStringLiteral("\u260E ") + client.phone, QStringLiteral("color:#78909c; font-size:12px;")));
  cc->addWidget(nameBlock, 1, Qt::AlignTop);
  auto* eye = smallButton("visibility", hidden ? QString::fromUtf8("\U0001F6AB") : QString::fromUtf8("\U0001F441"),
                          hidden ? QStringLiteral("Include client in today's order & print")
                                 : QStringLiteral("Exclude / Hide client from today's print"));
  const qint64 id = client.id;
  connect(eye, &QToolButton::clicked, this, [this, id] { toggleClientVisibility(id); });
  auto* edit = smallButton("edit", QStringLiteral("\u270E"), QStringLiteral("Edit Client Details"));
  // The lambdas hold the client by value, because the list it came from can be replaced before the
  // click. For editing, this copy is also the state the form was opened with, against which
  // changes are found.
  connect(edit, &QToolButton::clicked, this, [this, client] { showEditClientDialog(client); });
  auto* del = smallButton("delete", QString::fromUtf8("\U0001F5D1"), QStringLiteral("Permanently Delete Client"));
  connect(del, &QToolButton::clicked, this, [this, client] { showDeleteClientConfirmationDialog(client); });
  for (QToolButton* b : {eye, edit, del}) cc->addWidget(b, 0, Qt::AlignTop);
  row->addWidget(clientCell, 0, Qt::AlignTop);

  auto* linesBox = new QWidget;
  auto* lc = new QVBoxLayout(linesBox);
  lc->setContentsMargins(0, 0, 0, 0);
  lc->setSpacing(0);
  QList<ClientDeductedProduct> lines = client.products;
  if (lines.isEmpty()) {
    // A client without products still gets one line, so that its "+" button exists. The line
    // carries the negated client id, for example -7 for client 7, and the negative sign is what
    // marks it as no real product further down.
    ClientDeductedProduct placeholder;
    placeholder.id = -client.id;
    placeholder.clientId = client.id;
    placeholder.productName = QStringLiteral("\u2014 No products \u2014");
    placeholder.quantity = 0;
    lines << placeholder;
  }
  QStringList texts;
  for (int i = 0; i < lines.size(); ++i) {
    const ClientDeductedProduct& l = lines.at(i);
    auto* lineRow = new QFrame;
    // The index in the name lets control() pick a line, and it keeps the style rule on this frame
    // alone. Odd indexes get the grey background, which gives alternating stripes.
    lineRow->setObjectName(QStringLiteral("line%1").arg(i));
    lineRow->setStyleSheet(QStringLiteral("#line%1{%2 border-bottom:1px solid #eeeeee;}")
                               .arg(i)
                               .arg(i % 2 ? QStringLiteral("background:#f7f9fa;") : QString()));
    auto* lr = new QHBoxLayout(lineRow);
    lr->setContentsMargins(4, 4, 4, 4);
    const bool placeholder = l.id < 0;
    lr->addWidget(plainLabel(l.productName, placeholder ? QStringLiteral("color:#9e9e9e; font-style:italic;") : QString()), 1);
    // The placeholder gets a plain dash instead of the button, since there is no product whose
    // quantity could be set. The cast gives both branches the common type QWidget*.
    QWidget* qty = placeholder ? static_cast<QWidget*>(plainLabel(QStringLiteral("\u2014"))) : buildQtyEditableCell(client, l);
    qty->setFixedWidth(120);
    lr->addWidget(qty);
    auto* actions = new QWidget;
    actions->setFixedWidth(240);
    auto* ar = new QHBoxLayout(actions);
    ar->setContentsMargins(0, 0, 0, 0);
    auto* plus = new QPushButton(QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("plus"));
    connect(plus, &QPushButton::clicked, this, [this, client] { showAddProductDialog(client); });
    auto* editLine = new QPushButton(QStringLiteral("Edit"));
    editLine->setObjectName(QStringLiteral("editLine"));
    // Without a real product id there is nothing to edit, so the same button opens the dialog for
    // adding one. The delete button is disabled by the same limit.
    connect(editLine, &QPushButton::clicked, this, [this, client, l] {
      if (l.id < 1) showAddProductDialog(client);
      else showEditProductDialog(client, l);
    });
    auto* deleteLine = new QPushButton(QStringLiteral("Delete"));
    deleteLine->setObjectName(QStringLiteral("deleteLine"));
    deleteLine->setEnabled(l.id >= 1);
    connect(deleteLine, &QPushButton::clicked, this, [this, client, l] { showDeleteConfirmationDialog(client, l); });
    for (QPushButton* b : {plus, editLine, deleteLine}) {
      b->setMinimumSize(40, 40);
      ar->addWidget(b);
    }
    lr->addWidget(actions);
    lc->addWidget(lineRow);
    texts << l.productName + QLatin1Char('=') + (placeholder ? QStringLiteral("\u2014") : l.displayQuantity());
  }
  row->addWidget(linesBox, 1);
  // A plain text picture of the row, in the form number|client|product=quantity, with products
  // parted by semicolons: client Ada on row 1 without products ends in an equals sign and a dash.
  groupTexts_ << QString::number(number) + QLatin1Char('|') + client.name + QLatin1Char('|') + texts.join(QLatin1Char(';'));
  return group;
}

QWidget* ClientDetailsScreen::buildQtyEditableCell(const ClientItem& client, const ClientDeductedProduct& line) {
  auto* b = new QPushButton(line.displayQuantity() + QStringLiteral("  \u270E"));
  b->setObjectName(QStringLiteral("qty"));
  b->setMinimumHeight(40);
  b->setStyleSheet(QStringLiteral("QPushButton{background:transparent; border:none; text-align:left; font-weight:600; color:#263238;}"));
  // Client and line are copied into the lambda, as the button may still be on screen when the
  // state behind it has moved on.
  connect(b, &QPushButton::clicked, this, [this, client, line] { showQuantityInputDialog(client, line); });
  return b;
}

// Turns a release of a mouse button on a name block into the details dialog. The client is looked
// up by id in the current state, so the dialog opens with present data, and nothing opens when the
// id is no longer listed. The event is consumed in both cases; other events go on to QWidget.
bool ClientDetailsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("name")) {
    const qint64 id = watched->property("clientId").toLongLong();
    for (const ClientItem& c : ref_.read(clientsProvider).state().clients)
      if (c.id == id) {
        showClientDetailsViewDialog(c);
        break;
      }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Empty unless the empty page is in front, because the label keeps its last text while another
// page is shown.
QString ClientDetailsScreen::emptyMessage() const { return body_->currentIndex() == 1 ? empty_->text() : QString(); }
bool ClientDetailsScreen::showsLoading() const { return body_->currentIndex() == 0; }
QStringList ClientDetailsScreen::groupTexts() const { return groupTexts_; }

// Finds a control by object name in a shown row; `index` counts from 0, unlike the printed row
// number. A negative line searches the whole group, where a name such as "plus" occurs once per
// product, so the line is needed to tell those apart. An index or name that does not exist gives
// nullptr.
QWidget* ClientDetailsScreen::control(int index, const QString& name, int line) const {
  QWidget* g = groupWidgets_.value(index);
  if (!g) return nullptr;
  if (line < 0) return g->findChild<QWidget*>(name);
  QWidget* row = g->findChild<QWidget*>(QStringLiteral("line%1").arg(line));
  return row ? row->findChild<QWidget*>(name) : nullptr;
}

// ---------------------------------------------------------------- print

QCoro::Task<void> ClientDetailsScreen::printDeductedProductsReceipt() {
  QPointer<ClientDetailsScreen> self(this);
  // Takes the notifier's full list, so a search typed in the field does not shorten the slip. The
  // hidden ids are passed along separately.
  const QList<ClientItem> printable = deducted_slip::printable(ref_.read(clientsProvider).state().clients, hidden_);
  if (printable.isEmpty()) {
    SnackBar::show(this, QStringLiteral("No active clients with deducted products to print."), SnackBar::Kind::Error, 4000);
    co_return;
  }
  const ReceiptSettingsModel receipt = ref_.read(receiptSettingsProvider).state();
  const std::optional<ShopProfileModel> profile = ref_.read(shopProfileProvider).state().valueOrNull();
  const int columns = deducted_slip::columnsFor(ref_.read(devicePrintSettingsProvider).state().paperWidth);
  // The slip is finished before the wait begins, so changes to the list, the settings or the
  // hidden clients while the printer is busy do not alter it.
  const QByteArray bytes = deducted_slip::build(printable, deducted_slip::shopName(receipt, profile),
                                                deducted_slip::shopPhone(receipt, profile), columns);
  // One press, one slip: a press while this one waits for the printer adds nothing.
  if (printingSlip_) co_return;
  // No await lies between the test above and this line, so two presses on the same thread cannot
  // both pass.
  printingSlip_ = true;
  const PrintJobAnswer answer =
      co_await ref_.read(printJobQueueProvider).send(bytes, QStringLiteral("Deducted products"), PrintJobOrigin::screen);
  // The printer may answer after the screen has closed; the flag and the snack bar belong to the
  // screen, so nothing is left to do then.
  if (!self) co_return;
  printingSlip_ = false;
  if (answer.result == PrintJobResult::printed)
    SnackBar::show(this, QStringLiteral("Receipt sent to Thermal Printer"), SnackBar::Kind::Success, 4000);
  else
    SnackBar::show(this, notPrintedText(answer, QStringLiteral("Failed to print. Check printer connection.")),
                   SnackBar::Kind::Error, 4000);
}

// ---------------------------------------------------------------- client dialogs

namespace {
// The screen went while its dialog stayed: nothing is sent.
QCoro::Task<std::optional<QString>> gone() { co_return QStringLiteral("The client list was closed; nothing was sent."); }
}  // namespace

void ClientDetailsScreen::showAddClientDialog() {
  QPointer<ClientDetailsScreen> self(this);
  // The lambda is not a coroutine itself: it returns a task made by gone() or addClient(). Its
  // captures are therefore needed just for the call, while the arguments live on as by-value
  // parameters of that coroutine.
  openAndWait(makeAddClientDialog(this, [self](NewClient c) -> QCoro::Task<std::optional<QString>> {
    if (!self) return gone();
    return self->addClient(c);
  }));
}

QCoro::Task<std::optional<QString>> ClientDetailsScreen::addClient(NewClient c) {
  QPointer<ClientDetailsScreen> self(this);
  // The reference is taken out of the member first, since ref_ cannot be read once the screen is
  // gone. The container itself has to outlive the request.
  ProviderContainer& ref = ref_;
  // Lives in this coroutine's frame, which stays until the awaited call has ended, so the notifier
  // can write the reason through the pointer.
  QString why;
  const bool ok = co_await ref.read(clientsProvider).addClient(c.name, c.phone, c.email, c.address, c.website,
                                                               c.productName, c.quantity, &why);
  // Clients can be tied to a customer record through customerId, so the customer list is asked for
  // again. This happens even if the screen has closed, because the change was made all the same.
  if (ok) ref.read(customerProvider).fetchCustomers();
  if (ok) {
    if (self) SnackBar::show(self, QStringLiteral("Client \"") + c.name + QStringLiteral("\" added successfully"), SnackBar::Kind::Success, 3000);
    co_return std::nullopt;
  }
  const QString refused = QStringLiteral("Failed to add client: ") + why;
  if (self) SnackBar::show(self, refused, SnackBar::Kind::Error, 4000);
  co_return refused;
}

void ClientDetailsScreen::showEditClientDialog(const ClientItem& client) {
  QPointer<ClientDetailsScreen> self(this);
  // The copy in the capture is the client as the form first showed it. It is passed on beside the
  // typed contact, so the notifier can send just what the user changed.
  openAndWait(makeEditClientDialog(this, client, [self, client](ClientContact c) -> QCoro::Task<std::optional<QString>> {
    if (!self) return gone();
    return self->editClient(client, c);
  }));
}

QCoro::Task<std::optional<QString>> ClientDetailsScreen::editClient(ClientItem opened, ClientContact c) {
  QPointer<ClientDetailsScreen> self(this);
  ProviderContainer& ref = ref_;
  // Starts as a copy and takes the five contact fields from the form; id, products and customerId
  // stay those of the opened client.
  ClientItem edited = opened;
  edited.name = c.name;
  edited.phone = c.phone;
  edited.email = c.email;
  edited.address = c.address;
  edited.websiteUrl = c.website;
  // Untouched: the form closes and nothing is said or sent.
  if (changedClientFields(opened, edited).isEmpty()) co_return std::nullopt;
  QString why;
  const bool ok = co_await ref.read(clientsProvider).editClient(opened, edited, &why);
  if (ok) ref.read(customerProvider).fetchCustomers();
  if (ok) {
    if (self) SnackBar::show(self, QStringLiteral("Client details updated successfully"), SnackBar::Kind::Success, 3000);
    co_return std::nullopt;
  }
  const QString refused = QStringLiteral("Failed to update client: ") + why;
  if (self) SnackBar::show(self, refused, SnackBar::Kind::Error, 4000);
  co_return refused;
}

QCoro::Task<void> ClientDetailsScreen::showDeleteClientConfirmationDialog(ClientItem client) {
  QPointer<ClientDetailsScreen> self(this);
  ProviderContainer& ref = ref_;
  // The client is a by-value parameter because the dialog may stay open while the list is rebuilt.
  // A result other than Accepted ends here, before anything is sent.
  const int code = co_await openAndWait(makeDeleteClientDialog(this, client));
  if (code != QDialog::Accepted) co_return;
  QString why;
  const bool ok = co_await ref.read(clientsProvider).deleteClient(client.id, &why);
  if (ok) {
    ref.read(customerProvider).fetchCustomers();
    // The back end has already deleted the client, so a failure in the local database is
    // swallowed: it must not turn the outcome into an error message.
    try {
      const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getCustomers();
      for (const QVariantMap& row : rows) {
        bool parsed = false;
        // Row ids are read as text and parsed, and a row is deleted when its id is above 0 and
        // equals the client's customerId. A client without a customerId leaves the local customers
        // untouched.
        const qint64 rowId = row.value(QStringLiteral("id")).toString().toLongLong(&parsed, 10);
        if (parsed && rowId > 0 && client.customerId && rowId == *client.customerId)
          co_await DatabaseHelper::instance().deleteCustomer(rowId);
      }
    } catch (const std::exception&) {
      // The local copy is tidied on the next customer fetch all the same.
    }
  }
  // Tested this late on purpose: the customer fetch and the local deletion are due whether or not
  // the screen is still there, the message is not.
  if (!self) co_return;
  if (ok) SnackBar::show(this, QStringLiteral("Client \"") + client.name + QStringLiteral("\" permanently deleted"), SnackBar::Kind::Info, 3000);
  else SnackBar::show(this, QStringLiteral("Failed to delete client: ") + why, SnackBar::Kind::Error, 4000);
}

QCoro::Task<void> ClientDetailsScreen::showClientDetailsViewDialog(ClientItem client) {
  QPointer<ClientDetailsScreen> self(this);
  const int code = co_await openAndWait(makeClientDetailsDialog(this, client));
  if (!self) co_return;
  // The dialog's result code says which button ended it. The follow-up dialog opens after this one
  // has finished and gets the same copy of the client; another code, such as a plain close, leads
  // to nothing.
  if (code == EditChosen) showEditClientDialog(client);
  else if (code == AddProductChosen) showAddProductDialog(client);
  else if (code == DeleteChosen) showDeleteClientConfirmationDialog(client);
}

// ---------------------------------------------------------------- product dialogs

void ClientDetailsScreen::showQuantityInputDialog(const ClientItem& client, const ClientDeductedProduct& line) {
  QPointer<ClientDetailsScreen> self(this);
  // The id and name are copied out, since `line` is a reference and the callback runs long after
  // this function has returned.
  const qint64 id = line.id;
  const QString name = line.productName;
  openAndWait(makeQuantityDialog(this, client, line, [self, id, name](double q) -> QCoro::Task<std::optional<QString>> {
    if (!self) return gone();
    return self->saveQuantity(id, name, q);
  }));
}

QCoro::Task<std::optional<QString>> ClientDetailsScreen::saveQuantity(qint64 id, QString productName, double quantity) {
  QPointer<ClientDetailsScreen> self(this);
  QString why;
  // An accepted change returns without waiting for a new listing, as the notifier puts the number
  // into its state itself. A refusal is reported before the screen is tested, because the text
  // goes to the caller and not to a snack bar.
  const bool ok = co_await ref_.read(clientsProvider).updateQuantity(id, quantity, &why);
  if (!ok) co_return QStringLiteral("Failed to update quantity: ") + why;
  if (!self) co_return std::nullopt;
  // The shortest text that reads back as the same number, with ".0" added to whole ones: 3 becomes
  // "3.0" and 2.5 stays "2.5". A text in exponent form is left alone, since the suffix would spoil
  // it.
  QString shown = QString::number(quantity, 'g', QLocale::FloatingPointShortest);
  if (!shown.contains(QLatin1Char('.')) && !shown.contains(QLatin1Char('e'))) shown += QStringLiteral(".0");
  SnackBar::show(this, QStringLiteral("Quantity for ") + productName + QStringLiteral(" updated to ") + shown,
                 SnackBar::Kind::Success, 900);
  co_return std::nullopt;
}

void ClientDetailsScreen::showAddProductDialog(const ClientItem& client) {
  QPointer<ClientDetailsScreen> self(this);
  const qint64 id = client.id;
  openAndWait(makeAddProductDialog(this, client, [self, id](QString name, double q) -> QCoro::Task<std::optional<QString>> {
    if (!self) return gone();
    return self->addProduct(id, name, q);
  }));
}

// The member ref_ is used before the await and not after it, so no QPointer is needed: what
// follows works on the local reason alone. The line shows up through the notifier's own refresh.
QCoro::Task<std::optional<QString>> ClientDetailsScreen::addProduct(qint64 clientId, QString name, double quantity) {
  QString why;
  if (co_await ref_.read(clientsProvider).addProduct(clientId, name, quantity, &why)) co_return std::nullopt;
  co_return QStringLiteral("Failed to add product: ") + why;
}

void ClientDetailsScreen::showEditProductDialog(const ClientItem& client, const ClientDeductedProduct& line) {
  QPointer<ClientDetailsScreen> self(this);
  const qint64 clientId = client.id;
  const qint64 lineId = line.id;
  openAndWait(makeEditProductDialog(
      this, client, line,
      [self, clientId, lineId](std::optional<QString> clientName, std::optional<QString> name,
                               std::optional<double> q) -> QCoro::Task<std::optional<QString>> {
        if (!self) return gone();
        return self->editProduct(clientId, clientName, lineId, name, q);
      }));
}

QCoro::Task<std::optional<QString>> ClientDetailsScreen::editProduct(qint64 clientId, std::optional<QString> clientName,
                                                                     qint64 lineId, std::optional<QString> name,
                                                                     std::optional<double> quantity) {
  QString why;
  if (co_await ref_.read(clientsProvider).editProduct(clientId, clientName, lineId, name, quantity, &why))
    co_return std::nullopt;
  co_return QStringLiteral("Failed to update product: ") + why;
}

// Client and line are held by value, as a rebuild during the dialog would remove the row they came
// from. After the dialog just the container and the line's id are used, so the deletion goes ahead
// even when the screen has closed; on a refusal the notifier puts the line back.
QCoro::Task<void> ClientDetailsScreen::showDeleteConfirmationDialog(ClientItem client, ClientDeductedProduct line) {
  ProviderContainer& ref = ref_;
  const int code = co_await openAndWait(makeDeleteProductDialog(this, client, line));
  if (code == QDialog::Accepted) co_await ref.read(clientsProvider).deleteProduct(line.id);
}

}  // namespace tallimor
