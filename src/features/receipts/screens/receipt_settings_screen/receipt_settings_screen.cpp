/*
 * Edits the receipt settings and shop details in form_, a working copy that reaches the stores
 * only through saveSettings. Switches, tick boxes and radio rows write into the copy at once,
 * whereas text fields are read together by readTexts when saving begins. The constructor builds
 * the sections first and then lets showForm fill the controls, which must exist by then. Labels
 * are registered with their setters so that a language change can run them again. Saving and the
 * logo upload lock the page through setSaving, and work that ends after the page closed stops at a
 * guarded pointer.
 */
#include "features/receipts/screens/receipt_settings_screen/receipt_settings_screen.h"

#include "core/network/api_constants.h"
#include "core/platform/ui/image_picker.h"
#include "core/providers/language_provider.h"
#include "core/providers/settings_sync.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/image_processing.h"
#include "core/widgets/api_image.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/image_tile.h"
#include "core/widgets/labelled_text_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/radio_row.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/settings/widgets/settings_refusal.h"
#include "features/settings/widgets/settings_section.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tallimor {

namespace {

using M = ReceiptSettingsModel;

// Ties a switch to the model field it edits, so one loop can build the switches and another can
// fill them. A null subtitle means the switch has none.
struct ToggleSpec {
  const char* title;
  const char* subtitle;
  bool M::*field;
};
// The title is both the text to translate and the key under which the switch is kept in switches_,
// so titles must be unique. The order here is the order on the page.
const ToggleSpec kToggles[] = {
    {"Print KOT automatically with receipt", "Prints a Kitchen Order Ticket right after the main receipt",
     &M::printKotWithReceipt},
    {"Show Loyalty Points", "Show customer loyalty points on receipt", &M::showLoyaltyPoints},
    {"Show Decimals", "Show prices and totals with decimals (.00)", &M::showDecimal},
    {"Show list price (MRP/MSRP) in receipt", "Graphical print mode only", &M::showListPrice},
    {"Show rate in receipt", nullptr, &M::showRate},
    {"Show total money saved by customer", nullptr, &M::showSavings},
    {"Show Cashier name on receipt?", nullptr, &M::showCashier},
    {"Show Customer sign on receipt", nullptr, &M::showCustomerSign},
    {"Show customer phone number on receipt", nullptr, &M::showCustomerPhone},
    {"Show customer address on receipt", nullptr, &M::showCustomerAddress},
    {"Use app language to share/print receipts", nullptr, &M::useAppLanguage},
    {"Show Total Item count on receipt", nullptr, &M::showItemCount},
    {"Show Cash Received & Change Amount", nullptr, &M::showChangeAmount},
    {"Show payment details on receipt", nullptr, &M::showPaymentDetails},
    {"Show powered by Tallimor", nullptr, &M::showPoweredByTallimor},
};

const QString kShowInReceipt = QStringLiteral("Show in Receipt");

// Plain text is forced so that a translation containing markup characters is shown as written.
QLabel* note(QWidget* parent, bool heading = false) {
  auto* l = new QLabel(parent);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(heading ? QStringLiteral("font-weight: 600; font-size: 14px; color: #212121;")
                           : QStringLiteral("color: #757575; font-size: 12px;"));
  return l;
}

QToolButton* barButton(const QString& glyph, const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(glyph);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { font-size: 18px; padding: 4px 8px; }"));
  b->setMinimumSize(44, 40);
  return b;
}

// Makes a new label on each call, because a widget can sit in one place only and each use hands it
// on.
QLabel* shopIcon() {
  auto* l = new QLabel(QStringLiteral("\U0001F3EA"));
  l->setObjectName(QStringLiteral("LogoShopIcon"));
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("font-size: 40px;"));
  return l;
}

// The picture scaled to fit a square of `side`, or nothing when the text holds none.
std::optional<QPixmap> pictureOf(const QString& base64, int side, bool fill) {
  // Text that does not decode and bytes that are no picture both give nothing, so callers need a
  // single fallback.
  const auto bytes = safeBase64Decode(base64);
  if (!bytes) return std::nullopt;
  const auto image = decodeReceiptImage(*bytes);
  if (!image) return std::nullopt;
  // With side 100, a 400 by 200 picture becomes 200 by 100 when filling, which overflows the
  // square and needs cropping, and 100 by 50 when fitting.
  const QImage scaled = image->scaled(side, side, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation);
  return QPixmap::fromImage(scaled);
}

// A picked picture prepared away from the screen's thread: decoding a camera
// photo takes long enough to freeze the page.
struct Prepared {
  // Three outcomes: an image, an error text, or neither, which means the bytes could not be read
  // as a picture and the caller stays silent.
  std::optional<PreparedImage> image;
  QString error;
};

// Takes its arguments by value because it runs on a worker thread, where the page and its data may
// already be gone. It touches no widgets.
Prepared prepareOffThread(QByteArray bytes, QString name, QString type, bool logo) {
  Prepared out;
  // Failures travel back as text in the result, so a standard exception does not have to cross
  // from the worker thread.
  try {
    out.image = logo ? prepareLogo(bytes, name, type) : prepareQr(bytes);
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

QString errorText(const std::exception& e) {
  // An oversized picture found by the picker is reported in the same words as ImageTooLarge,
  // instead of the picker's own.
  if (dynamic_cast<const PictureTooLarge*>(&e)) return QString::fromUtf8(ImageTooLarge().what());
  return QString::fromUtf8(e.what());
}

}  // namespace

ReceiptSettingsScreen::ReceiptSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("ReceiptSettingsScreen"));
  // The profile may have no value yet, hence valueOrNull; the form then starts without one.
  const auto& profile = ref.read(shopProfileProvider).state();
  // Read once: a profile that arrives later does not refill what is typed.
  form_ = ReceiptSettingsFormState::fromStores(ref.read(receiptSettingsProvider).state(), profile.valueOrNull());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AppBar(this);
  close_ = barButton(QStringLiteral("\u2715"), QStringLiteral("ReceiptSettingsClose"), bar_);
  bar_->addLeading(close_);
  translated([this](const QString& t) { bar_->setTitle(t); }, QStringLiteral("Receipt Settings"));
  // Page 0 holds the tick and page 1 the ring, and setSaving switches by these indexes. The fixed
  // size keeps the bar from shifting when they change places.
  saveSlot_ = new QStackedWidget(bar_);
  save_ = barButton(QStringLiteral("\u2714"), QStringLiteral("ReceiptSettingsSave"), saveSlot_);
  saveSlot_->addWidget(save_);
  auto* ringBox = new QWidget(saveSlot_);
  auto* ringRow = new QVBoxLayout(ringBox);
  ringRow->setContentsMargins(0, 0, 0, 0);
  ringRow->addWidget(new BusyRing(18, ringBox), 0, Qt::AlignCenter);
  saveSlot_->addWidget(ringBox);
  saveSlot_->setFixedSize(44, 40);
  bar_->addAction(saveSlot_);
  outer->addWidget(bar_);
  refusalLine_ = new RefusalLine(this);
  outer->addWidget(refusalLine_);

  // The body and, over it while work runs, a layer that takes its taps.
  auto* body = new QWidget(this);
  auto* stack = new QGridLayout(body);
  stack->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* content = nullptr;
  QWidget* column = scrollingColumn(body, content);
  stack->addWidget(column, 0, 0);
  layer_ = new QWidget(body);
  layer_->setObjectName(QStringLiteral("ReceiptSettingsSavingLayer"));
  layer_->setAttribute(Qt::WA_StyledBackground);
  layer_->setStyleSheet(QStringLiteral("QWidget#ReceiptSettingsSavingLayer { background: rgba(0, 0, 0, 60); }"));
  auto* layerRow = new QVBoxLayout(layer_);
  layerRow->addWidget(new BusyRing(40, layer_), 0, Qt::AlignCenter);
  // Placed in the same grid cell as the scrolling column, so it covers the body exactly. The app
  // bar lies outside, which leaves the close button usable during a save.
  stack->addWidget(layer_, 0, 0);
  layer_->hide();
  outer->addWidget(body, 1);

  QWidget* host = content->parentWidget();
  // The order of these calls is the order of the sections on the page, since section() appends to
  // sections_.
  buildBusiness(host);
  buildLogo(host);
  buildCustomization(host);
  buildTemplate(host);
  buildSocial(host);
  buildToggles(host);
  buildOrdering(host);
  buildSharing(host);
  for (SettingsSection* s : sections_) content->addWidget(s);
  content->addStretch();
  // Has to follow all the builders: it uses the switches, radio rows, tile and preview they
  // create.
  showForm();

  // Closing drops whatever was not saved, as the edits live in form_ alone.
  connect(close_, &QToolButton::clicked, this, [this] { nav_.pop(); });
  // saving_ is tested as well as the tick being hidden behind the ring, so a repeated click cannot
  // start a second save.
  connect(save_, &QToolButton::clicked, this, [this] {
    if (!saving_) saveSettings();
  });
  // The page stays open when the language changes and keeps what was typed; only the labels are
  // set again.
  watch(ref_, languageProvider, this, [this] { retranslate(); });
  new SettingsRefusalNotice(refusalLine_, ref_.read(receiptSettingsProvider).record(), tr(QStringLiteral("Receipt Settings")));
  refusalLine_->takeBackOnEditsIn(this);
  refusalLine_->takeBackOn(save_);
}

QString ReceiptSettingsScreen::tr(const QString& label) const { return ref_.read(languageProvider).tr(label); }

// Applies the text at once and remembers the setter for later. Setters hold plain pointers to
// their widgets, so a registered widget must live as long as the page. The suffix is added after
// translation and is not part of the lookup: "Business Name" is looked up, then "*" appended.
void ReceiptSettingsScreen::translated(std::function<void(const QString&)> set, const QString& label,
                                       const QString& suffix) {
  set(tr(label) + suffix);
  labels_.append({std::move(set), {label, suffix}});
}

void ReceiptSettingsScreen::retranslate() {
  for (const auto& [set, text] : labels_) set(tr(text.first) + text.second);
  // The upload hint inside the logo tile is created anew by showLogo and not registered in
  // labels_, so the tile must be rebuilt to change language.
  showLogo();
}

// Created without a title, which the registered setter supplies; the section also joins sections_,
// from which the constructor fills the page.
SettingsSection* ReceiptSettingsScreen::section(const QString& title, QWidget* host) {
  auto* s = new SettingsSection(QString(), host);
  translated([s](const QString& t) { s->setTitle(t); }, title);
  sections_ << s;
  return s;
}

// Builds one text row bound to a model field. If `shown` is given, the row also gets a tick box
// bound to that flag; null leaves it out. The registrations in fields_, texts_ and boxes_ are what
// later reading and filling depend on, so a field made without this method would not be saved.
LabelledTextField* ReceiptSettingsScreen::textField(SettingsSection* s, const char* label, QString hint,
                                                   bool translateHint, QString M::*field, bool M::*shown,
                                                   bool translateLabel, const QString& labelSuffix) {
  // Address and thank-you note span several lines; the form is recognised by the field pointer and
  // not by the label, so relabelling is harmless.
  const bool multi = field == &M::address || field == &M::thankYouNote;
  auto* f = new LabelledTextField(QString(), QString(), multi ? LabelledTextField::Lines::Multi
                                                              : LabelledTextField::Lines::Single,
                                  field == &M::thankYouNote ? 3 : 0, s);
  const QString english = QString::fromUtf8(label);
  if (translateLabel) translated([f](const QString& t) { f->setLabel(t); }, english, labelSuffix);
  else f->setLabel(english);
  if (translateHint) translated([f](const QString& t) { f->setHint(t); }, hint);
  else f->setHint(hint);
  if (field == &M::address) f->setJustified(true);
  // Set here and not in showForm, so a later call of showForm would leave typed text alone.
  f->setText(form_.values.*field);
  if (shown) {
    QCheckBox* box = f->addCheckBox(QString());
    translated([box](const QString& t) { box->setText(t); }, kShowInReceipt);
    boxes_.insert(box, shown);
    // The member pointer is captured by value, so each box keeps writing its own flag after this
    // method has returned.
    connect(f, &LabelledTextField::checkToggled, this, [this, shown](bool on) { form_.values.*shown = on; });
  }
  s->addRow(f);
  // Keyed by the English label, which stays the same in every language.
  fields_.insert(english, f);
  // Pairs the widget with its field for readTexts; until that runs, form_ still holds the old
  // text.
  texts_.append({f, field});
  return f;
}

void ReceiptSettingsScreen::buildBusiness(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Business Details"), host);
  // The star is no word to translate: it follows the translated label.
  textField(s, "Business Name", QStringLiteral("e.g. Sunrise Bakery"), false, &M::businessName, nullptr, true,
            QStringLiteral("*"));
  textField(s, "Phone Number", QStringLiteral("e.g. +91 98765 43210"), false, &M::phoneNumber, &M::showPhone);
  textField(s, "Chef WhatsApp Number", QStringLiteral("e.g. 919876543210 (For KOT)"), false, &M::chefPhoneNumber);
  textField(s, "Business Address", QStringLiteral("Enter business address"), true, &M::address, &M::showAddress);
  textField(s, "Tax no. and Title (GSTIN)", QStringLiteral("e.g. GSTIN:WDSD1233H23H"), false, &M::gstin, &M::showGst);
  textField(s, "Website", QStringLiteral("e.g. www.sunrisebakery.com"), false, &M::website, &M::showWebsite);
}

void ReceiptSettingsScreen::buildLogo(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Logo Options"), host);
  QLabel* lead = note(s, true);
  translated([lead](const QString& t) { lead->setText(t); },
             QStringLiteral("Business Logo (Preferably black and white for better printing)"));
  s->addRow(lead);
  logoTile_ = new ImageTile(s);
  s->addRow(logoTile_);
  // One tile, two meanings: without a logo a tap picks one, with a logo it removes it. Either is
  // ignored while work is running.
  connect(logoTile_, &ImageTile::tapped, this, [this] {
    if (saving_) return;
    if (!form_.hasLogo) {
      pickAndProcessImage();
      return;
    }
    // Changes the form only; the stored settings keep the logo until the page is saved.
    form_.removeLogo();
    showLogo();
  });
  showLogo_ = new QCheckBox(s);
  showLogo_->setCursor(Qt::PointingHandCursor);
  showLogo_->setMinimumHeight(40);
  translated([this](const QString& t) { showLogo_->setText(t); }, QStringLiteral("Show in Receipt (Beta)"));
  connect(showLogo_, &QCheckBox::toggled, this, [this](bool on) { form_.values.showLogo = on; });
  s->addRow(showLogo_);
  QLabel* warning = note(s);
  // The star is put in front inside the setter, so it survives a language change without being
  // part of the translated text.
  translated([warning](const QString& t) { warning->setText(QStringLiteral("* ") + t); },
             QStringLiteral("Logo may not print properly in some printers. Please disable this option if your "
                            "printer prints garbled text instead of your logo."));
  s->addRow(warning);
}

void ReceiptSettingsScreen::buildCustomization(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Receipt Customization"), host);
  textField(s, "Receipt title", QStringLiteral("** Invoice **"), false, &M::receiptTitle);
  textField(s, "Thank You Note", QStringLiteral("Thank You , Visit Again."), true, &M::thankYouNote);
}

void ReceiptSettingsScreen::buildTemplate(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Tax Receipt Template"), host);
  template_ = new RadioRow(Qt::Vertical, s);
  // The first text is what the user sees, the second the value stored in the model. showForm
  // selects by that value, so the two places must agree.
  template_->addOption(QStringLiteral("Advance (Table Format)"), QStringLiteral("advance"));
  template_->addOption(QStringLiteral("Simple (Compact Format)"), QStringLiteral("simple"));
  connect(template_, &RadioRow::chosen, this, [this](const QString& v) { form_.values.taxReceiptTemplate = v; });
  s->addRow(template_);
}

void ReceiptSettingsScreen::buildSocial(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Social Media"), host);
  // The last argument keeps the label untranslated, as it contains a brand name.
  textField(s, "Instagram Username", QStringLiteral("@your_shop"), false, &M::instagramUsername, &M::showInstagram,
            false);
  textField(s, "Facebook Page / Username", QStringLiteral("https://facebook.com/your_shop"), false, &M::facebookPage,
            &M::showFacebook, false);
  qrSwitch_ = new SwitchTile(QStringLiteral("Upload QR Code"), QStringLiteral("Show QR Code in Receipt"), s);
  connect(qrSwitch_, &SwitchTile::toggled, this, [this](bool on) { form_.values.showQrCode = on; });
  // Shares the map with the print toggles although it is not in kToggles, so showForm has to set
  // it separately.
  switches_.insert(QStringLiteral("Upload QR Code"), qrSwitch_);
  s->addRow(qrSwitch_);

  selectQr_ = new QPushButton(QStringLiteral("\u25A6  Select QR Code Image"), s);
  selectQr_->setObjectName(QStringLiteral("SelectQrButton"));
  selectQr_->setCursor(Qt::PointingHandCursor);
  selectQr_->setMinimumHeight(40);
  connect(selectQr_, &QPushButton::clicked, this, [this] {
    if (!saving_) uploadQrCode();
  });
  s->addRow(selectQr_);

  qrPreview_ = new QWidget(s);
  qrPreview_->setFixedSize(100, 100);
  qrImage_ = new QLabel(qrPreview_);
  qrImage_->setObjectName(QStringLiteral("QrPreviewImage"));
  qrImage_->setGeometry(0, 0, 100, 100);
  removeQr_ = new QToolButton(qrPreview_);
  removeQr_->setObjectName(QStringLiteral("RemoveQrButton"));
  removeQr_->setText(QStringLiteral("\u2715"));
  removeQr_->setCursor(Qt::PointingHandCursor);
  removeQr_->setStyleSheet(QStringLiteral("QToolButton { background: #E53935; color: white; border-radius: 11px;"
                                          " font-weight: 700; }"));
  // Puts the 22 pixel button at x 76 to 98 and y 2 to 24, leaving a margin of 2 at the top right
  // corner of the 100 pixel preview.
  removeQr_->setGeometry(100 - 24, 2, 22, 22);
  connect(removeQr_, &QToolButton::clicked, this, [this] {
    if (saving_) return;
    // The switch stays as it is: the owner may pick another picture.
    form_.values.qrCodeBase64.reset();
    showQr();
  });
  s->addRow(qrPreview_);
}

void ReceiptSettingsScreen::buildToggles(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Print Toggles"), host);
  bool first = true;
  for (const ToggleSpec& spec : kToggles) {
    // A divider goes before each switch but the first, so none is left hanging at the end.
    if (!first) s->addDivider();
    first = false;
    auto* t = new SwitchTile(QString(), QString(), s);
    const QString title = QString::fromUtf8(spec.title);
    translated([t](const QString& x) { t->setTitle(x); }, title);
    if (spec.subtitle) translated([t](const QString& x) { t->setSubtitle(x); }, QString::fromUtf8(spec.subtitle));
    // Copied out because the handler outlives the loop's reference; each switch then writes to its
    // own field.
    const auto field = spec.field;
    connect(t, &SwitchTile::toggled, this, [this, field](bool on) { form_.values.*field = on; });
    switches_.insert(title, t);
    s->addRow(t);
  }
}

void ReceiptSettingsScreen::buildOrdering(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Sorting & Ordering"), host);
  QLabel* heading = note(s, true);
  translated([heading](const QString& t) { heading->setText(t); }, QStringLiteral("Order items by"));
  s->addRow(heading);
  orderBy_ = new RadioRow(Qt::Horizontal, s);
  // Added without a text, which the registered setters below supply. The values "name" and "added"
  // are stored and must not be translated.
  QRadioButton* byName = orderBy_->addOption(QString(), QStringLiteral("name"));
  QRadioButton* byAdded = orderBy_->addOption(QString(), QStringLiteral("added"));
  translated([byName](const QString& t) { byName->setText(t); }, QStringLiteral("Name"));
  translated([byAdded](const QString& t) { byAdded->setText(t); }, QStringLiteral("Order added"));
  connect(orderBy_, &RadioRow::chosen, this, [this](const QString& v) { form_.values.orderBy = v; });
  s->addRow(orderBy_);
}

void ReceiptSettingsScreen::buildSharing(QWidget* host) {
  SettingsSection* s = section(QStringLiteral("Sharing Template"), host);
  textField(s, "SMS / WhatsApp / Email Template (Subject)", QStringLiteral("e.g. Total Bill Amount is #total"), false,
            &M::smsTemplate);
  // The sentence starts in lower case because it is a continuation about the #TOTAL placeholder in
  // the template field above.
  QLabel* rule = note(s);
  translated([rule](const QString& t) { rule->setText(t); },
             QStringLiteral("is compulsory to add, #TOTAL will replace with the total amount of receipt/invoice."));
  s->addRow(rule);
  QLabel* heading = note(s, true);
  translated([heading](const QString& t) { heading->setText(t); }, QStringLiteral("Select WhatsApp Share App"));
  s->addRow(heading);
  shareApp_ = new RadioRow(Qt::Horizontal, s);
  shareApp_->addOption(QStringLiteral("WhatsApp"), QStringLiteral("whatsapp"));
  shareApp_->addOption(QStringLiteral("WA Business"), QStringLiteral("business"));
  connect(shareApp_, &RadioRow::chosen, this, [this](const QString& v) { form_.values.shareApp = v; });
  s->addRow(shareApp_);
}

// Moves form_ into the controls other than the text fields, which textField filled when it made
// them.
void ReceiptSettingsScreen::showForm() {
  // Looks each switch up by title and uses it without a check, so buildToggles must have run over
  // the same table.
  for (const ToggleSpec& spec : kToggles) switches_.value(QString::fromUtf8(spec.title))->setChecked(form_.values.*spec.field);
  qrSwitch_->setChecked(form_.values.showQrCode);
  for (auto it = boxes_.begin(); it != boxes_.end(); ++it) {
    // Keeps the box from signalling while it is being filled, as this is no edit by the user.
    const QSignalBlocker quiet(it.key());
    it.key()->setChecked(form_.values.*it.value());
  }
  template_->setValue(form_.values.taxReceiptTemplate);
  orderBy_->setValue(form_.values.orderBy);
  shareApp_->setValue(form_.values.shareApp);
  showLogo();
  showQr();
}

// Chooses the tile's content in order: the upload hint without a logo, then the picture held in
// the form, then the one at logoUrl, and the shop icon if there is a logo but nothing to draw it
// from. The local picture comes before the address so that a freshly picked logo shows without
// waiting for its upload.
void ReceiptSettingsScreen::showLogo() {
  QWidget* content = nullptr;
  if (!form_.hasLogo) {
    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(QStringLiteral("\U0001F5BC\uFE0F+"), content);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size: 28px;"));
    auto* text = new QLabel(tr(QStringLiteral("Tap to Upload")), content);
    text->setObjectName(QStringLiteral("LogoTapToUpload"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    column->addWidget(icon);
    column->addWidget(text);
  } else if (form_.values.logoBase64) {
    // Text that holds no readable picture falls back to the shop icon and does not try logoUrl.
    if (const auto picture = pictureOf(*form_.values.logoBase64, 100, false)) {
      auto* l = new QLabel;
      l->setObjectName(QStringLiteral("LogoPicture"));
      l->setAlignment(Qt::AlignCenter);
      l->setFixedSize(100, 100);
      l->setPixmap(*picture);
      content = l;
    } else {
      content = shopIcon();
    }
  } else if (!form_.logoUrl.isEmpty()) {
    auto* view = new ApiImageView(shopIcon());
    view->setFixedSize(100, 100);
    view->load(QUrl(ApiConstants::buildImageUrl(form_.logoUrl)));
    content = view;
  } else {
    content = shopIcon();
  }
  logoTile_->setContent(content);
  // The badge follows hasLogo and not the picture, so a logo that cannot be drawn can still be
  // recognised and removed.
  logoTile_->setBadgeVisible(form_.hasLogo);
  // Blocked because the box is only being matched to the form; its handler would write the same
  // value back.
  const QSignalBlocker quiet(showLogo_);
  showLogo_->setChecked(form_.values.showLogo);
}

void ReceiptSettingsScreen::showQr() {
  const bool has = form_.values.qrCodeBase64.has_value();
  selectQr_->setVisible(!has);
  qrPreview_->setVisible(has);
  // The old pixmap may stay in the hidden label; it is replaced before the preview is shown with
  // another code.
  if (!has) return;
  QPixmap rounded(100, 100);
  // A new pixmap has undefined contents, so it is cleared first; the corners outside the clip stay
  // transparent, as does the whole square when the picture is unreadable.
  rounded.fill(Qt::transparent);
  if (const auto picture = pictureOf(*form_.values.qrCodeBase64, 100, true)) {
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 100, 100), 10, 10);
    p.setClipPath(clip);
    // Centres the overflowing picture: one of 200 by 100 is drawn at x -50 and y 0, so its middle
    // 100 pixels show and the sides are cut off.
    p.drawPixmap((100 - picture->width()) / 2, (100 - picture->height()) / 2, *picture);
  }
  qrImage_->setPixmap(rounded);
  removeQr_->raise();
}

// Must run before form_ is checked or turned into a model, or the save would use the texts from
// when the page opened.
void ReceiptSettingsScreen::readTexts() {
  for (const auto& [f, field] : texts_) form_.values.*field = f->text();
}

void ReceiptSettingsScreen::setSaving(bool saving) {
  saving_ = saving;
  saveSlot_->setCurrentIndex(saving ? 1 : 0);
  layer_->setVisible(saving);
  // Raised each time so that no widget added to the body since then lies above it and takes taps.
  if (saving) layer_->raise();
}

// Validates, locks the page, saves and then reports. The page closes only when nothing was
// refused; in every other outcome the form stays open with what was typed.
QCoro::Task<void> ReceiptSettingsScreen::saveSettings() {
  readTexts();
  // A name of blanks counts as missing. Both refusals return before setSaving, so there is no lock
  // to undo.
  if (form_.values.businessName.trimmed().isEmpty()) {
    SnackBar::show(this, tr(QStringLiteral("Business Name is required")), SnackBar::Kind::Error, 4000);
    co_return;
  }
  if (const auto refused = refusalWhileUnread(ref_, SettingsKind::Receipt)) {
    SnackBar::show(this, *refused, SnackBar::Kind::Error, 4000);
    co_return;
  }
  setSaving(true);
  // Everything the save needs is taken now: the page may close before it ends.
  const ReceiptSettingsModel model = form_.toModel();
  const QVariantMap details = form_.shopDetailsBody();
  // Translated before the wait along with the other data, so the whole save works from what was on
  // the page when it began.
  const QString saved = tr(QStringLiteral("Receipt Settings saved successfully!"));
  const QString waiting = tr(QStringLiteral("Shop details will be sent when online."));
  QPointer<ReceiptSettingsScreen> self(this);
  const ReceiptSettingsSaveResult result = co_await saveReceiptSettingsForm(ref_, model, details, form_.opened);
  // The save itself has already run to its end here; a closed page only means that nobody is left
  // to tell.
  if (!self) co_return;
  // Unlocks before any outcome is looked at, so none of the returns below can leave the layer up.
  setSaving(false);
  if (result.error) {
    SnackBar::show(this, *result.error, SnackBar::Kind::Error, 4000);
    co_return;
  }
  // Refused for good: said when the answer came; the form stays as typed.
  if (result.refused) co_return;
  if (result.shopDetailsRefused) {
    // The receipt settings went; the shop details stay typed here for the mend.
    refusalLine_->say(QStringLiteral("Shop details not saved: ") + *result.shopDetailsRefused);
    co_return;
  }
  SnackBar::show(this, saved, SnackBar::Kind::Success, 4000);
  // Queued behind the success message instead of replacing it, because both are true: the settings
  // are saved and the shop details still have to be sent.
  if (result.shopDetailsWaiting) SnackBar::showNext(this, waiting, SnackBar::Kind::Warning, 4000);
  nav_.pop();
}

// Picks a logo, prepares it on a worker thread, shows it and then uploads it. The upload starts
// straight after the choice and not with the save; the form keeps the picture itself until then.
QCoro::Task<void> ReceiptSettingsScreen::pickAndProcessImage() {
  QPointer<ReceiptSettingsScreen> self(this);
  // Declared outside the try block so that a failure in picking and one in preparing are reported
  // by the same code below.
  Prepared prepared;
  try {
    std::optional<PickedImage> picked =
        co_await ImagePicker::instance().pickImage(ImagePicker::Source::Gallery, this, kMaxPickedImageBytes);
    // No picture means the user cancelled, which needs no message.
    if (!picked || !self) co_return;
    prepared = co_await QtConcurrent::run(prepareOffThread, picked->bytes, picked->fileName, picked->mimeType, true);
  } catch (const std::exception& e) {
    prepared.error = errorText(e);
  }
  // Tested again because the page may have closed during the preparation, or before the exception
  // came.
  if (!self) co_return;
  if (!prepared.error.isEmpty()) {
    SnackBar::show(this, QStringLiteral("Error: ") + prepared.error, SnackBar::Kind::Error, 4000);
    co_return;
  }
  if (!prepared.image) co_return;  // no picture this program reads: nothing to say
  form_.values.logoBase64 = prepared.image->base64;
  form_.hasLogo = true;
  // Choosing a logo also switches on its printing; showLogo then brings the tick box in line.
  form_.values.showLogo = true;
  showLogo();
  // Locks the page for the upload, so that the form cannot be saved or the logo removed before its
  // address is known.
  setSaving(true);
  const std::optional<QString> url = co_await uploadReceiptLogo(ref_, prepared.image->bytes, prepared.image->uploadName);
  if (!self) co_return;
  // After a failed upload the earlier address stays, while the new picture remains in the form and
  // on the tile.
  if (url) form_.logoUrl = *url;
  setSaving(false);
}

// Despite its name nothing is sent from here: the code is put into the form and leaves the page
// with the next save.
QCoro::Task<void> ReceiptSettingsScreen::uploadQrCode() {
  QPointer<ReceiptSettingsScreen> self(this);
  Prepared prepared;
  try {
    std::optional<PickedImage> picked =
        co_await ImagePicker::instance().pickImage(ImagePicker::Source::Gallery, this, kMaxPickedImageBytes, 50);
    if (!picked || !self) co_return;
    // Name and type are left empty because the QR branch of prepareOffThread uses the bytes alone.
    prepared = co_await QtConcurrent::run(prepareOffThread, picked->bytes, QString(), QString(), false);
  } catch (const std::exception& e) {
    prepared.error = errorText(e);
  }
  if (!self) co_return;
  if (!prepared.error.isEmpty()) {
    SnackBar::show(this, QStringLiteral("Failed to select image: ") + prepared.error, SnackBar::Kind::Error, 4000);
    co_return;
  }
  // Neither error nor image: the file was no readable picture, and the earlier code stays as it
  // was.
  if (!prepared.image) co_return;
  form_.values.qrCodeBase64 = prepared.image->base64;
  form_.values.showQrCode = true;
  // The switch has to be moved by hand, since changing the form does not update the control.
  qrSwitch_->setChecked(true);
  showQr();
}

}  // namespace tallimor
