/*
 * Shows a shop's stock on one page with three tabs: products that have run out, products still
 * available, and an editable table of raw materials. Both stores, the search field and the tab bar
 * lead to redraw(), which throws the body away and builds it again from the stores' current state.
 * An edit in the table goes the other way: the cell calls change(), which hands an altered copy of
 * the row to the raw materials store, and the store's change comes back through redraw(). So that
 * this loop does not destroy the cell being typed in, redraw() compares the rows it would show
 * with the ids noted at the last build.
 */
#include "features/reports/screens/low_stock_report_screen.h"

#include "core/network/delivery_answer.h"
#include "core/network/raw_materials_mark.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/snack_bar.h"
#include "features/orders/models/order_model.h"
#include "features/products/providers/products_provider.h"
#include "features/reports/providers/raw_materials_provider.h"
#include "core/utils/paise.h"

#include <QPointer>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {
namespace {

QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setStyleSheet(style);
  return l;
}

// Callers pass `inner` without a parent. It becomes a child of the wrapper, so deleting the
// wrapper in redraw() deletes it too.
QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* box = new QVBoxLayout(w);
  box->addStretch();
  inner->setParent(w);
  box->addWidget(inner, 0, Qt::AlignCenter);
  box->addStretch();
  return w;
}

}  // namespace

// The match is exact, case included. A text that is none of the four gets the neutral grey, so a
// row with an unknown status can still be drawn.
QColor LowStockReportScreen::statusColor(const QString& status) {
  if (status == QLatin1String("Emergency")) return QColor(0xD3, 0x2F, 0x2F);
  if (status == QLatin1String("Need")) return QColor(0xF5, 0x7C, 0x00);
  if (status == QLatin1String("Done") || status == QLatin1String("Available")) return QColor(0x38, 0x8E, 0x3C);
  return QColor(0x61, 0x61, 0x61);
}

// Builds the fixed frame once: bar, search, tabs, notices, an empty body and the floating add
// button. What changes with the data is left to redraw(), which needs these widgets to exist
// before its first run.
LowStockReportScreen::LowStockReportScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("LowStockReportScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setTitle(QStringLiteral("STOCK REPORT"));
  auto* close = new QToolButton(bar);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setText(QStringLiteral("✕"));
  close->setStyleSheet(QStringLiteral("border: none; font-size: 18px;"));
  close->setMinimumSize(40, 40);  // a finger's width, as every target
  connect(close, &QToolButton::clicked, this, [this] { nav_.pop(); });
  bar->addLeading(close);
  column->addWidget(bar);

  auto* top = new QWidget(this);
  auto* topBox = new QVBoxLayout(top);
  topBox->setContentsMargins(12, 8, 12, 0);
  search_ = new QLineEdit(top);
  focusWhenShown(this, search_);
  search_->setObjectName(QStringLiteral("stockSearchField"));
  search_->setPlaceholderText(QStringLiteral("Search items..."));
  search_->setStyleSheet(QStringLiteral("padding: 8px; border: 1px solid #BDBDBD; border-radius: 8px;"));
  addClearButton(search_);
  // The text is lowered once here and compared with lowered names, so "RICE" finds "Rice".
  // textChanged, unlike textEdited, also fires when code changes the text, so the list follows
  // then as well.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    searchText_ = t.toLower();
    redraw();
  });
  topBox->addWidget(search_);
  tabs_ = new QTabBar(top);
  tabs_->setObjectName(QStringLiteral("stockTabs"));
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(true);
  // redraw() knows the tabs by position: 0 is low stock, 1 is available stock and 2 is raw
  // materials. Changing this order means changing the checks there too.
  for (const QString& t : {QStringLiteral("LOW STOCK"), QStringLiteral("AVAILABLE STOCK"), QStringLiteral("RAW MATERIALS")})
    tabs_->addTab(shownText(t));
  // Connected after the tabs are added: the first addTab() already emits currentChanged, and
  // redraw() would then run before the notice, the body and the add button are made.
  connect(tabs_, &QTabBar::currentChanged, this, [this] { redraw(); });
  topBox->addWidget(tabs_);
  column->addWidget(top);
  // The list as this till holds it waits here when the back end refused it for good.
  column->addWidget(NotDeliveredPanel::ofOne(
      raw_materials_mark::kList.queue, [this] { return ref_.read(rawMaterialsProvider).sendRefusedAgain(); },
      [this] { return ref_.read(rawMaterialsProvider).letRefusalGo(); }, this));
  unread_ = new QLabel(QStringLiteral("The shop's raw materials could not be read. Changes made here are kept on this "
                                      "till and go once the list can be read."),
                       this);
  unread_->setObjectName(QStringLiteral("rawMaterialsUnread"));
  unread_->setWordWrap(true);
  unread_->setStyleSheet(QStringLiteral("color: #E65100; padding: 6px 12px;"));
  unread_->hide();
  column->addWidget(unread_);

  // The host stays for the life of the page, and redraw() swaps the one widget inside it. It also
  // tells a table cell from the search field when redraw() looks at where the focus is.
  bodyHost_ = new QWidget(this);
  bodyBox_ = new QVBoxLayout(bodyHost_);
  bodyBox_->setContentsMargins(12, 8, 12, 8);
  column->addWidget(bodyHost_, 1);

  // Kept out of the column layout so that it floats over the body. resizeEvent() and redraw()
  // therefore place it by hand.
  add_ = new QToolButton(this);
  add_->setObjectName(QStringLiteral("addRawMaterialButton"));
  add_->setText(QStringLiteral("+"));
  add_->setFixedSize(52, 52);
  add_->setStyleSheet(QStringLiteral("background: #E53935; color: white; border-radius: 26px; font-size: 24px;"));
  connect(add_, &QToolButton::clicked, this, [this] { ref_.read(rawMaterialsProvider).addRawMaterial(RawMaterial{}); });

  // These come last, since a change in either store runs redraw(), which uses the widgets made
  // above. The direct call after them fills the body for the first time.
  watch(ref_, productsProvider, this, [this] { redraw(); });
  watch(ref_, rawMaterialsProvider, this, [this] { redraw(); });
  redraw();
}

void LowStockReportScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // 72 is the button's 52 pixels plus a gap of 20. On a page 400 wide it starts at 328 and ends at
  // 380.
  add_->move(width() - 72, height() - 72);
}

int LowStockReportScreen::tab() const { return tabs_->currentIndex(); }
// Goes through the tab bar, so a real change of tab redraws by the same signal as a click.
// Selecting the tab already shown emits nothing and leaves the body as it is.
void LowStockReportScreen::selectTab(int index) { tabs_->setCurrentIndex(index); }

// Applies `edit` to the row with this id and passes the result to the store. If the list is not
// loaded or the row has been deleted meanwhile, the edit is dropped without notice.
void LowStockReportScreen::change(qint64 id, const std::function<RawMaterial(const RawMaterial&)>& edit) {
  // The store's current copy, so a cell built before an edit of another cell
  // of the row does not write that edit back over.
  const auto& s = ref_.read(rawMaterialsProvider).state();
  if (!s.hasData()) return;
  for (const RawMaterial& m : s.value())
    if (m.id == id) {
      ref_.read(rawMaterialsProvider).updateRawMaterial(edit(m));
      // Leaves at once, because the update may change the very list this loop walks over.
      return;
    }
}

// Brings the page in line with the tab, the search text and both stores. The notice and the add
// button are updated on every call, even when the table itself is left alone.
void LowStockReportScreen::redraw() {
  const bool raw = tab() == 2;
  unread_->setVisible(raw && ref_.read(rawMaterialsProvider).shopListUnread());
  add_->setVisible(raw);
  // Raised above its sibling widgets, as it overlaps the body and would otherwise be covered by
  // it.
  add_->raise();
  add_->move(width() - 72, height() - 72);

  // The cell being typed in keeps its text and cursor: while the same rows
  // stay, the table is left as it is.
  if (raw) {
    const auto& s = ref_.read(rawMaterialsProvider).state();
    auto* f = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (s.hasData() && f && f != search_ && bodyHost_->isAncestorOf(f) && shownTab_ == 2) {
      // The same filter as in buildRawMaterials(), in the same order, so the two id lists can be
      // compared directly. With "ri" searched, retyping "Rice" as "Re" takes that row out of the
      // list: the ids differ and the table is rebuilt. Values changed elsewhere while the ids stay
      // the same appear at the next rebuild.
      QList<qint64> ids;
      for (const RawMaterial& m : s.value())
        if (m.name.toLower().contains(searchText_)) ids << m.id;
      if (ids == shownIds_) return;
    }
  }
  // takeAt() hands over the layout item, and deleting that item does not delete the widget it
  // holds, so both are deleted here.
  while (QLayoutItem* item = bodyBox_->takeAt(0)) {
    if (item->widget()) delete item->widget();
    delete item;
  }
  shownTab_ = tab();
  // Emptied before building, as the builders only append to them. They stay empty when an error or
  // the busy ring is shown.
  shownNames_.clear();
  shownIds_.clear();
  bodyBox_->addWidget(raw ? buildRawMaterials() : buildList(tab() == 0));
}

// Serves both product tabs: `lowStock` picks the side of the split. The search narrows either
// side, and the names of the cards made are noted in shownNames_.
QWidget* LowStockReportScreen::buildList(bool lowStock) {
  const auto& s = ref_.read(productsProvider).state();
  if (s.hasError()) return centred(text(QStringLiteral("Error: ") + s.errorMessage(), "color: #D32F2F;", nullptr), bodyHost_);
  if (!s.hasData()) return centred(new BusyRing(36), bodyHost_);
  auto* scroll = new QScrollArea(bodyHost_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  auto* box = new QVBoxLayout(list);
  box->setContentsMargins(0, 0, 0, 0);
  for (const Product& p : s.value()) {
    // Only stock that is kept can run out.
    const bool out = p.autoUpdateStock && p.stockAvailable <= 0;
    // A product lands in exactly one of the two lists. With stock kept, -2 or 0 counts as out and
    // 3 as available; with stock not kept, even 0 is listed as available.
    if (out != lowStock || !p.name.toLower().contains(searchText_)) continue;
    shownNames_ << p.name;
    auto* card = new QFrame(list);
    card->setObjectName(QStringLiteral("stockCard"));
    card->setStyleSheet(QStringLiteral("QFrame#stockCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
    auto* row = new QHBoxLayout(card);
    auto* left = new QVBoxLayout();
    left->addWidget(text(p.name, "font-weight: bold; font-size: 14px; border: none;", card));
    left->addWidget(text(activeCurrencySymbol + moneyAmountText(p.price),
                         "color: #616161; border: none;", card));
    row->addLayout(left, 1);
    auto* stock = text(QString::number(p.stockAvailable),
                       QStringLiteral("font-size: 18px; font-weight: bold; border: none; color: %1;")
                           .arg(p.stockAvailable > 0 ? "#388E3C" : "#D32F2F"),
                       card);
    stock->setObjectName(QStringLiteral("stockCount"));
    row->addWidget(stock);
    box->addWidget(card);
  }
  // redraw() cleared the names before this build, so an empty list means that no card was made.
  if (shownNames_.isEmpty())
    box->addWidget(text(lowStock ? QStringLiteral("No items are currently out of stock or in minus.")
                                 : QStringLiteral("No available stock items found."),
                        "color: #757575;", list),
                   0, Qt::AlignHCenter);
  box->addStretch();
  scroll->setWidget(list);
  return scroll;
}

// Makes one table cell, with `key` as its object name. `isNumber` is only a hint to on-screen
// keyboards and refuses no text, so the callback has to check what was typed.
QLineEdit* LowStockReportScreen::buildTextField(QWidget* parent, const QString& hint, const QString& initial,
                                                const QString& key, std::function<void(const QString&)> onChanged,
                                                bool isNumber) {
  auto* f = new QLineEdit(initial, parent);
  f->setObjectName(key);
  f->setPlaceholderText(hint);
  f->setFixedWidth(120);
  f->setStyleSheet(QStringLiteral("padding: 5px; border: 1px solid #E0E0E0; border-radius: 6px; background: white;"));
  if (isNumber) f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // textEdited fires on each change the user makes but not when code sets the text, so only typing
  // reaches the store. With the field as context, the callback is dropped along with it.
  connect(f, &QLineEdit::textEdited, f, [onChanged](const QString& t) { onChanged(t); });
  return f;
}

// Builds the editable table, one grid row per material that matches the search. The cells have no
// save step: each change by the user goes to the store through change().
QWidget* LowStockReportScreen::buildRawMaterials() {
  const auto& s = ref_.read(rawMaterialsProvider).state();
  if (s.hasError()) return centred(text(QStringLiteral("Error: ") + s.errorMessage(), "color: #D32F2F;", nullptr), bodyHost_);
  if (!s.hasData()) return centred(new BusyRing(36), bodyHost_);
  QList<RawMaterial> rows;
  for (const RawMaterial& m : s.value())
    if (m.name.toLower().contains(searchText_)) rows << m;
  if (rows.isEmpty()) {
    auto* w = new QWidget(bodyHost_);
    auto* box = new QVBoxLayout(w);
    box->addStretch();
    box->addWidget(text(QStringLiteral("No raw materials added yet."), "color: #757575;", w), 0, Qt::AlignCenter);
    auto* seed = new QPushButton(QStringLiteral("Load Prebuilt Raw Materials (Rice, Oil, etc.)"), w);
    seed->setObjectName(QStringLiteral("seedButton"));
    connect(seed, &QPushButton::clicked, this, [this] { ref_.read(rawMaterialsProvider).seedPrebuiltB2BItems(); });
    box->addWidget(seed, 0, Qt::AlignCenter);
    box->addStretch();
    return w;
  }
  auto* scroll = new QScrollArea(bodyHost_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* table = new QWidget(scroll);
  auto* grid = new QGridLayout(table);
  grid->setHorizontalSpacing(10);
  const QStringList headings{QStringLiteral("S.No"), QStringLiteral("Product Name\n(Raw Material)"),
                             QStringLiteral("Retail Shop\n(Supplier)"), QStringLiteral("Quantity\nRequired"),
                             QStringLiteral("Unit"), QStringLiteral("Status"), QStringLiteral("Actions")};
  for (int c = 0; c < headings.size(); ++c)
    grid->addWidget(text(headings[c], "font-weight: bold; color: #424242;", table), 0, c);
  // Row 0 holds the headings. The counter is also the S.No shown, so it numbers the rows on view:
  // a material that is third in the full list gets 1 when the search leaves only it.
  int r = 1;
  for (const RawMaterial& m : rows) {
    shownNames_ << m.name;
    shownIds_ << m.id;
    // The handlers run long after this loop and its local `rows` are gone, so they capture the id
    // by value and never `m`.
    const qint64 id = m.id;
    grid->addWidget(text(QString::number(r), "", table), r, 0);
    grid->addWidget(buildTextField(table, QStringLiteral("Product Name"), m.name, QStringLiteral("name_%1").arg(id),
                                   [this, id](const QString& t) {
                                     change(id, [&](const RawMaterial& x) { return x.copyWith({.name = t}); });
                                   }),
                    r, 1);
    grid->addWidget(buildTextField(table, QStringLiteral("Supplier"), m.supplier, QStringLiteral("supplier_%1").arg(id),
                                   [this, id](const QString& t) {
                                     change(id, [&](const RawMaterial& x) { return x.copyWith({.supplier = t}); });
                                   }),
                    r, 2);
    // A quantity of 0 is shown as an empty field, so the "0.0" hint appears and the user need not
    // erase a zero first.
    grid->addWidget(buildTextField(table, QStringLiteral("0.0"),
                                   m.quantityRequired == 0 ? QString() : order_tags::shortestDecimal(m.quantityRequired),
                                   QStringLiteral("qty_%1").arg(id),
                                   [this, id](const QString& t) {
                                     bool ok = false;
                                     const double v = t.trimmed().toDouble(&ok);
                                     const double q = ok && std::isfinite(v) ? v : 0;
                                     change(id, [&](const RawMaterial& x) { return x.copyWith({.quantityRequired = q}); });
                                   },
                                   true),
                    r, 3);
    auto* unit = new QComboBox(table);
    unit->setObjectName(QStringLiteral("unit_%1").arg(id));
    unit->addItems(kUnits);
    // indexOf() gives -1 for a unit not in the list, which becomes entry 0. That affects only what
    // is displayed: the stored unit stays until the user picks another.
    unit->setCurrentIndex(std::max<qsizetype>(0, kUnits.indexOf(m.unit)));
    // activated is emitted for the user's choice only, so setting the index above writes nothing
    // to the store.
    connect(unit, &QComboBox::activated, this, [this, id](int i) {
      change(id, [&](const RawMaterial& x) { return x.copyWith({.unit = kUnits.value(i)}); });
    });
    grid->addWidget(unit, r, 4);
    auto* status = new QComboBox(table);
    status->setObjectName(QStringLiteral("status_%1").arg(id));
    for (int i = 0; i < kStatuses.size(); ++i) {
      status->addItem(kStatuses[i]);
      // Colours the entries of the opened list. The closed box takes its colour from the style
      // sheet below, which is fixed at build time and follows a new status at the next rebuild.
      status->setItemData(i, statusColor(kStatuses[i]), Qt::ForegroundRole);
    }
    const qsizetype at = kStatuses.indexOf(m.status);
    // An unknown status is displayed as the second entry, while the row keeps its own text until
    // the user chooses one.
    status->setCurrentIndex(at < 0 ? 1 : at);
    status->setStyleSheet(QStringLiteral("color: %1; background: white; border: 1px solid #E0E0E0; border-radius: 4px; padding: 3px;").arg(statusColor(status->currentText()).name()));
    connect(status, &QComboBox::activated, this, [this, id](int i) {
      change(id, [&](const RawMaterial& x) { return x.copyWith({.status = kStatuses.value(i)}); });
    });
    grid->addWidget(status, r, 5);
    auto* actions = new QWidget(table);
    auto* ab = new QHBoxLayout(actions);
    ab->setContentsMargins(0, 0, 0, 0);
    auto* saved = new QToolButton(actions);
    saved->setObjectName(QStringLiteral("saved_%1").arg(id));
    saved->setText(QStringLiteral("✔"));
    saved->setToolTip(QStringLiteral("Saved"));
    saved->setStyleSheet(QStringLiteral("color: #388E3C; border: none; font-size: 16px;"));
    // The coroutine takes its pointers as parameters and captures nothing: parameters are copied
    // into its frame, whereas captures would die with the temporary lambda at its first
    // suspension.
    connect(saved, &QToolButton::clicked, this, [this] {
      // The row is stored here already; "synced" only once the back end took it.
      [](QPointer<LowStockReportScreen> self, QPointer<RawMaterialsNotifier> store) -> QCoro::Task<void> {
        const RawMaterialsNotifier::Sent sent = co_await store->sendNow();
        // The page may have been closed while the send was under way, and then there is nowhere to
        // show the outcome.
        if (!self) co_return;
        switch (sent) {
          case RawMaterialsNotifier::Sent::Taken:
            SnackBar::show(self, QStringLiteral("Raw material saved and synced"), SnackBar::Kind::Success, 1000);
            break;
          case RawMaterialsNotifier::Sent::Waiting:
            SnackBar::show(self, kQueuedOnlyText, SnackBar::Kind::Warning, 3000);
            break;
          case RawMaterialsNotifier::Sent::Unread:
            SnackBar::show(self,
                           QStringLiteral("Could not read the shop's raw materials, so nothing was sent. Changes made "
                                          "here stay on this till until it can be read."),
                           SnackBar::Kind::Warning, 4000);
            break;
        }
      }(QPointer<LowStockReportScreen>(this), QPointer<RawMaterialsNotifier>(&ref_.read(rawMaterialsProvider)));
    });
    auto* remove = new QToolButton(actions);
    remove->setObjectName(QStringLiteral("delete_%1").arg(id));
    remove->setText(QStringLiteral("🗑"));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setStyleSheet(QStringLiteral("color: #D32F2F; border: none; font-size: 16px;"));
    connect(remove, &QToolButton::clicked, this, [this, id] { ref_.read(rawMaterialsProvider).deleteRawMaterial(id); });
    ab->addWidget(saved);
    ab->addWidget(remove);
    grid->addWidget(actions, r, 6);
    ++r;
  }
  // After the loop `r` is one past the last material. With three rows that is row 4, an empty one
  // that takes the spare height and keeps the others at the top.
  grid->setRowStretch(r, 1);
  // The seven headings fill columns 0 to 6, so the empty column 7 takes the spare width and the
  // fields stay together on the left.
  grid->setColumnStretch(7, 1);
  scroll->setWidget(table);
  return scroll;
}

}  // namespace tallimor
