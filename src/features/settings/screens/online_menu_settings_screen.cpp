/*
 * Builds a page with a form for the menu's web address above two tabs: a card with a QR code for
 * each table, and a list of the products tagged for online ordering. Changes published by the
 * table, product and category providers lead to refreshTables or refreshPreview, which throw the
 * old cards away and make new ones from the current state. The links combine the saved base
 * address, the shop id and the table number, so the table cards are drawn again once the id is
 * read and after each saved address. An empty shop id keeps the QR downloads closed.
 */
#include "features/settings/screens/online_menu_settings_screen.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/qr_code_view.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/settings/data/online_menu_link.h"
#include "features/table_management/providers/table_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Centres the widget by placing it between two equal stretches. The layout makes box the parent of
// w, which is why callers can pass a ring created without a parent.
QWidget* centred(QWidget* w, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->addStretch();
  l->addWidget(w, 0, Qt::AlignCenter);
  l->addStretch();
  return box;
}

// Adds a scrolling page to the stack and returns the layout that cards go into. The stretch at its
// end pushes the cards to the top, so cards must be inserted before it, not appended. The parent
// widget of the returned layout is the inner widget, which the refresh methods use as the cards'
// parent.
QVBoxLayout* scrollingList(QStackedWidget* stack) {
  auto* scroll = new QScrollArea(stack);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(12, 12, 12, 12);
  list->setSpacing(8);
  list->addStretch();
  scroll->setWidget(inner);
  stack->addWidget(scroll);
  return list;
}

// The style is bound to the object name because QLabel is itself a QFrame: a plain QFrame rule
// would put the border round every label in the card as well.
QFrame* card(QWidget* parent) {
  auto* c = new QFrame(parent);
  c->setObjectName(QStringLiteral("OnlineMenuCard"));
  c->setStyleSheet(QStringLiteral("#OnlineMenuCard{background:white;border:1px solid #E2E8F0;border-radius:10px;}"));
  return c;
}

}  // namespace

// Gives the shortest text that reads back as the same number, with a decimal part for whole
// prices: 250 becomes "250" and then "250.0", while 99.5 stays "99.5". A text in exponent form is
// left alone, since ".0" after the exponent would not be a number.
QString OnlineMenuSettingsScreen::priceText(double price) {
  QString s = QString::number(price, 'g', QLocale::FloatingPointShortest);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

// The widgets have to exist before the providers are connected and the two refresh methods run, as
// both write straight into the stacks and list layouts made here.
OnlineMenuSettingsScreen::OnlineMenuSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref) {
  setObjectName(QStringLiteral("OnlineMenuSettingsScreen"));
  auto [column, bar] = pushedScreenFrame(this, nav, QStringLiteral("Online Menu Settings"));
  bar->titleLabel()->setStyleSheet(QStringLiteral("color:#6A1B9A;"));

  warning_ = new QLabel(this);
  warning_->setObjectName(QStringLiteral("MenuWarning"));
  warning_->setWordWrap(true);
  warning_->setStyleSheet(QStringLiteral("color:#B45309;background:#FFF7ED;border:1px solid #FDBA74;border-radius:6px;padding:8px;"));
  warning_->hide();
  column->addWidget(warning_);
  auto* addressRow = new QHBoxLayout;
  addressRow->setContentsMargins(12, 8, 12, 0);
  addressRow->setSpacing(8);
  addressRow->addWidget(new QLabel(QStringLiteral("Menu address"), this));
  // Shows what is stored under the key, or an empty field with the placeholder when nothing is.
  // The default address is not filled in; refreshWarning names it instead.
  address_ = new QLineEdit(PreferencesStore::instance()->getString(OnlineMenuLink::kBaseKey, {}), this);
  address_->setObjectName(QStringLiteral("MenuAddress"));
  address_->setPlaceholderText(QStringLiteral("https://menu.myshop.in"));
  addressRow->addWidget(address_, 1);
  saveAddress_ = new QPushButton(QStringLiteral("Save"), this);
  saveAddress_->setObjectName(QStringLiteral("SaveMenuAddress"));
  saveAddress_->setMinimumHeight(40);  // a finger's height, as every target
  addressRow->addWidget(saveAddress_);
  column->addLayout(addressRow);
  addressNote_ = new QLabel(this);
  addressNote_->setObjectName(QStringLiteral("MenuAddressNote"));
  addressNote_->setContentsMargins(12, 0, 12, 0);
  addressNote_->setWordWrap(true);
  addressNote_->hide();
  column->addWidget(addressNote_);
  connect(saveAddress_, &QPushButton::clicked, this, &OnlineMenuSettingsScreen::saveAddress);
  connect(address_, &QLineEdit::returnPressed, this, &OnlineMenuSettingsScreen::saveAddress);

  tabs_ = new QTabWidget(this);
  // The order of the pages is fixed, as refreshTables selects them by number: 0 is the busy ring,
  // 1 the list of cards.
  tablesStack_ = new QStackedWidget(tabs_);
  tablesStack_->addWidget(centred(new BusyRing(32), tablesStack_));
  tablesList_ = scrollingList(tablesStack_);
  tabs_->addTab(tablesStack_, shownText(QStringLiteral("Table QRs")));
  // Here refreshPreview counts on three pages in this order: 0 the busy ring, 1 the error message,
  // 2 the list. A page put in between would shift the numbers used there.
  previewStack_ = new QStackedWidget(tabs_);
  previewStack_->addWidget(centred(new BusyRing(32), previewStack_));
  previewMessage_ = new QLabel(previewStack_);
  previewMessage_->setAlignment(Qt::AlignCenter);
  previewStack_->addWidget(previewMessage_);
  previewList_ = scrollingList(previewStack_);
  tabs_->addTab(previewStack_, shownText(QStringLiteral("Online Items Preview")));
  column->addWidget(tabs_, 1);

  connect(&ref_.read(tableManagementProvider), &StateNotifierBase::changed, this, &OnlineMenuSettingsScreen::refreshTables);
  connect(&ref_.read(productsProvider), &StateNotifierBase::changed, this, &OnlineMenuSettingsScreen::refreshPreview);
  // The preview shows category names, so a category that is loaded or renamed after the products
  // needs a new draw too.
  connect(&ref_.read(categoriesProvider), &StateNotifierBase::changed, this, &OnlineMenuSettingsScreen::refreshPreview);
  // This first draw runs with an empty shop id, so cards made now have their download button
  // disabled until the timer below draws them again.
  refreshTables();
  refreshPreview();
  // The shop id arrives after the first draw, as the links do.
  QTimer::singleShot(0, this, [this] {
    shopId_ = OnlineMenuLink::shopId();
    refreshWarning();
    refreshTables();
  });
}

// Each of the two conditions adds its own line, so both can stand together, and the label
// disappears when neither holds. It must run again whenever the shop id or the base address
// changes, because nothing else updates the label.
void OnlineMenuSettingsScreen::refreshWarning() {
  QStringList lines;
  // A code without the shop's id opens no shop's menu: nothing to download.
  if (shopId_.isEmpty())
    lines << shownText(QStringLiteral("This till has no shop id, so the QR codes would not open your menu. "
                                      "Sign in to your shop again to download them."));
  if (OnlineMenuLink::baseIsDefault())
    lines << shownText(QStringLiteral("The menu address is still the default (%1). Enter your shop's own address."),
                       {OnlineMenuLink::defaultBase()});
  warning_->setText(lines.join(QLatin1Char('\n')));
  warning_->setVisible(!lines.isEmpty());
}

// Checks the typed address, stores it and only then redraws what depends on it. Either failure
// returns early with a red note, leaving the typed text in the field so that it can be corrected.
void OnlineMenuSettingsScreen::saveAddress() {
  const std::optional<QString> base = OnlineMenuLink::readBase(address_->text());
  if (!base) {
    addressNote_->setStyleSheet(QStringLiteral("color:#B91C1C;"));
    addressNote_->setText(QStringLiteral("Not saved: the menu address must start with https:// and name a host only, "
                                         "such as https://menu.myshop.in"));
    addressNote_->show();
    return;
  }
  if (!PreferencesStore::instance()->setString(OnlineMenuLink::kBaseKey, *base)) {
    addressNote_->setStyleSheet(QStringLiteral("color:#B91C1C;"));
    addressNote_->setText(QStringLiteral("Not saved: the address could not be stored on this device."));
    addressNote_->show();
    return;
  }
  // Puts back the address as readBase returned it, so the field shows exactly what was stored.
  address_->setText(*base);
  addressNote_->setStyleSheet(QStringLiteral("color:#15803D;"));
  addressNote_->setText(QStringLiteral("Menu address saved."));
  addressNote_->show();
  // The warning about the default address may no longer apply, and each card holds a link made
  // when the card was built, so both have to be renewed.
  refreshWarning();
  refreshTables();
}

// Reads the base address anew on each call, so a saved change counts from the next link on. The
// shop id comes from the member and is empty until the timer of the constructor has run.
QString OnlineMenuSettingsScreen::linkFor(const QString& tableNo) const {
  return OnlineMenuLink::forTable(OnlineMenuLink::base(), shopId_, tableNo);
}

// Rebuilds all table cards from the provider's state. While the tables load, the method only shows
// the ring and leaves the earlier cards in place on the hidden page.
void OnlineMenuSettingsScreen::refreshTables() {
  const auto& state = ref_.read(tableManagementProvider).state();
  if (state.isLoading) {
    tablesStack_->setCurrentIndex(0);
    return;
  }
  tablesStack_->setCurrentIndex(1);
  // The deletion is put off to the event loop, so a card is not destroyed under a signal it may be
  // sending. Clearing the list at once keeps tableTitles and tableLinks from reading the outgoing
  // cards.
  for (QWidget* c : tableCards_) c->deleteLater();
  tableCards_.clear();
  QWidget* host = tablesList_->parentWidget();
  for (int i = 0; i < state.tables.size(); ++i) {
    const TableModel& t = state.tables[i];
    auto* c = card(host);
    auto* row = new QHBoxLayout(c);
    const QString link = linkFor(t.tableNo);
    auto* qr = new QrCodeView(link, 60, c);
    row->addWidget(qr);
    auto* texts = new QVBoxLayout;
    // A label of spaces counts as none. Table 5 labelled "Window" reads "Table: 5 - Window";
    // without a label it reads "Table: 5".
    const QString label = t.label.trimmed();
    auto* title = new QLabel(
        shownText(label.isEmpty() ? QStringLiteral("Table: %1") : QStringLiteral("Table: %1 - %2"), {t.tableNo, label}), c);
    title->setObjectName(QStringLiteral("TableTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:bold;color:#0F172A;"));
    auto* seats = new QLabel(shownText(QStringLiteral("Seats: %1"), {t.size}), c);
    seats->setStyleSheet(QStringLiteral("color:#64748B;"));
    texts->addWidget(title);
    texts->addWidget(seats);
    row->addLayout(texts, 1);
    auto* download = new QToolButton(c);
    download->setObjectName(QStringLiteral("DownloadQr"));
    download->setText(QStringLiteral("\u2B07"));
    nameIconButton(download, QStringLiteral("Download QR"));
    download->setEnabled(!shopId_.isEmpty());
    // The button remembers the position, not the table. That fits as long as the cards are rebuilt
    // on each change of the list, and openDownload checks the range again.
    connect(download, &QToolButton::clicked, this, [this, i] { openDownload(i); });
    row->addWidget(download);
    // The link and title are kept as properties so that tableLinks and tableTitles can read them
    // back without searching the card's child widgets.
    c->setProperty("link", link);
    c->setProperty("title", title->text());
    // The last item is the stretch, so count() - 1 is the place just before it. With only the
    // stretch present the card goes to 0, the next one to 1, which keeps the order of the tables.
    tablesList_->insertWidget(tablesList_->count() - 1, c);
    tableCards_.append(c);
  }
}

QStringList OnlineMenuSettingsScreen::tableTitles() const {
  QStringList out;
  for (QWidget* c : tableCards_) out << c->property("title").toString();
  return out;
}

QStringList OnlineMenuSettingsScreen::tableLinks() const {
  QStringList out;
  for (QWidget* c : tableCards_) out << c->property("link").toString();
  return out;
}

// Returns null for a position outside the current list or while there is no shop id, so callers
// must check the result. The dialog deletes itself when closed, and a pointer to it must not be
// kept beyond that.
QDialog* OnlineMenuSettingsScreen::openDownload(int index) {
  const auto& tables = ref_.read(tableManagementProvider).state().tables;
  if (index < 0 || index >= tables.size() || shopId_.isEmpty()) return nullptr;
  const QString tableNo = tables[index].tableNo;
  auto* d = new InWindowDialog(this);
  d->setObjectName(QStringLiteral("QrDownloadDialog"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(shownText(QStringLiteral("Download QR for %1"), {tableNo}));
  auto* col = new QVBoxLayout(d);
  // The frame's rounded edge needs room: the heading sat against it.
  col->setContentsMargins(24, 20, 24, 16);
  auto* heading = new QLabel(d);
  setShownText(heading, QStringLiteral("Download QR for %1"), {tableNo});
  heading->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;"));
  col->addWidget(heading);
  // The code and the table number share one white frame because this frame, not the code alone, is
  // handed to the download.
  auto* area = new QFrame(d);
  area->setObjectName(QStringLiteral("QrArea"));
  area->setStyleSheet(QStringLiteral("#QrArea{background:white;}"));
  area->setAttribute(Qt::WA_StyledBackground);
  auto* inner = new QVBoxLayout(area);
  inner->setContentsMargins(16, 16, 16, 16);
  inner->setSpacing(8);
  inner->addWidget(new QrCodeView(linkFor(tableNo), 200, area), 0, Qt::AlignHCenter);
  auto* caption = new QLabel(tableNo, area);
  caption->setAlignment(Qt::AlignCenter);
  caption->setStyleSheet(QStringLiteral("color:black;font-weight:bold;font-size:24px;background:white;"));
  inner->addWidget(caption);
  col->addWidget(area, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), d);
  auto* download = new QPushButton(QStringLiteral("\u2B07  Download"), d);
  download->setObjectName(QStringLiteral("DownloadButton"));
  download->setStyleSheet(QStringLiteral("QPushButton{background:#6A1B9A;color:white;border-radius:6px;padding:6px 14px;}"));
  buttons->addWidget(cancel);
  buttons->addWidget(download);
  col->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  connect(download, &QPushButton::clicked, d, [d, area, tableNo] {
    // The coroutine takes its data as parameters instead of captures. Parameters are copied into
    // the coroutine and last through the wait, whereas captures would vanish with the lambda
    // object when the click handler returns.
    auto run = [](QPointer<QDialog> dialog, QWidget* marked, QString name) -> QCoro::Task<void> {
      co_await QrDownloadUtil::downloadQrCode(marked, name);
      // The dialog may have been cancelled and deleted during the download; the guarded pointer is
      // null then and nothing is closed.
      if (dialog) dialog->accept();
    };
    run(QPointer<QDialog>(d), area, tableNo + QStringLiteral("_QR.png"));
  });
  d->open();
  return d;
}

// Shows the ring, the error or the list according to the products' state. The cards are replaced
// only in the last case, so previewRows still gives the earlier rows while a reload runs or after
// it failed.
void OnlineMenuSettingsScreen::refreshPreview() {
  const auto& products = ref_.read(productsProvider).state();
  if (products.isLoading()) {
    previewStack_->setCurrentIndex(0);
    return;
  }
  if (products.hasError()) {
    previewMessage_->setText(QStringLiteral("Error: ") + products.errorMessage());
    previewStack_->setCurrentIndex(1);
    return;
  }
  previewStack_->setCurrentIndex(2);
  for (QWidget* c : previewCards_) c->deleteLater();
  previewCards_.clear();
  // Without loaded categories this is empty and the products are shown as "Uncategorized" until
  // the category provider reports a change.
  const auto& categories = ref_.read(categoriesProvider).state().valueOrNull();
  QWidget* host = previewList_->parentWidget();
  for (const Product& p : products.valueOrNull().value_or(QList<Product>())) {
    // Looks for "online" anywhere in the tags, whatever the case: "Spicy, Online" is listed, and
    // so is a longer word that contains it. Products without tags are left out.
    if (!p.tags || !p.tags->toLower().contains(QLatin1String("online"))) continue;
    QString category = QStringLiteral("Uncategorized");
    // The default name stays when the product has no category or its id matches none of the loaded
    // ones.
    if (categories && p.categoryId)
      for (const Category& c : *categories)
        if (c.id == *p.categoryId) {
          category = c.name;
          break;
        }
    auto* c = card(host);
    auto* row = new QHBoxLayout(c);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(p.name, c);
    name->setStyleSheet(QStringLiteral("font-weight:bold;"));
    const QString second = QStringLiteral("Category: ") + category + QStringLiteral(" | Price: ") + priceText(p.price);
    auto* line = new QLabel(second, c);
    line->setStyleSheet(QStringLiteral("color:#64748B;"));
    texts->addWidget(name);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto* chip = new QLabel(QStringLiteral("Online"), c);
    chip->setStyleSheet(QStringLiteral("background:#E8F5E9;color:#2E7D32;border-radius:10px;padding:3px 10px;"));
    row->addWidget(chip);
    // Joins the name and the second line, for example "Tea | Category: Drinks | Price: 20.0",
    // which is the form previewRows returns.
    c->setProperty("row", p.name + QStringLiteral(" | ") + second);
    previewList_->insertWidget(previewList_->count() - 1, c);
    previewCards_.append(c);
  }
}

QStringList OnlineMenuSettingsScreen::previewRows() const {
  QStringList out;
  for (QWidget* c : previewCards_) out << c->property("row").toString();
  return out;
}

// The label is written only when loading fails, so this is empty before the first error and keeps
// the last error's text afterwards, even while the list is showing.
QString OnlineMenuSettingsScreen::previewMessage() const { return previewMessage_->text(); }

}  // namespace tallimor
