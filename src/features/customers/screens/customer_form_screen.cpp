/*
 * Shows one customer's details as a scrolling form of cards and saves the edits, either as a plain
 * edit or as a profile that can also activate a wallet. The constructor builds named boxes, fills
 * them from the customer and then registers the mandatory checks; later code finds each field
 * again by its box name. A save writes the local row first, then sends the change to the back end,
 * and outside the plain edit goes on to the wallet. The asynchronous methods hold a QPointer to
 * the form wherever they touch it after a wait, because it may be closed meanwhile.
 */
#include "features/customers/screens/customer_form_screen.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/platform/url_launcher.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/radio_row.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/customers/dialogs/customer_code_dialog.h"
#include "features/customers/providers/customer_provider.h"
#include "features/wallet/providers/wallet_provider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Object names of the boxes whose text save() collects. They have to match the names given to
// addLine() and addLines(): a field left out here is absent from the collected texts, so save()
// would read it as empty and store a blank over the customer's value.
const char* const kFields[] = {"MobileField", "NameField", "EmailField", "IdNoField", "RfidQrField",
                               "LocationField", "DobField", "GstinField", "AddressField", "NotesField"};

// Gives `w` its name and own painted background, and a column to fill.
QVBoxLayout* paintedColumn(QWidget* w, const QString& name, const QString& css, QMargins margins, int spacing) {
  // The name is set because the style rules passed in select by it, as in "#FormPage { ... }". A
  // rule without a selector would also reach the child widgets and paint every label and input
  // inside.
  w->setObjectName(name);
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(css);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(margins);
  col->setSpacing(spacing);
  return col;
}

}  // namespace

// The order of the steps matters: the boxes must exist before setFieldText() can fill them and
// before the checks look up their inputs and error labels. gender_ is read from customer_ and not
// from the parameter, which has been moved from by then, so customer_ has to stay declared ahead
// of gender_ in the class.
CustomerFormScreen::CustomerFormScreen(ProviderContainer& ref, Navigator& nav, Customer customer, Mode mode,
                                       QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), customer_(std::move(customer)), mode_(mode), gender_(customer_.gender) {
  setObjectName(mode == Mode::Edit ? QStringLiteral("AddCustomerScreen") : QStringLiteral("CustomerProfileScreen"));
  setAttribute(Qt::WA_StyledBackground);
  // The rule is built from objectName(), so the name has to be set first. It limits the grey
  // background to the screen itself; the styled-background attribute is what makes a QWidget
  // subclass paint it.
  setStyleSheet(QStringLiteral("#%1 { background: #F5F5F5; }").arg(objectName()));
  const bool edit = mode == Mode::Edit;
  const bool wallet = mode == Mode::WalletProfile;
  // A profile's Save asks whether the customer already holds the wallet of
  // the ID it carries: the wallets are read from the start.
  if (!edit) ref_.read(walletProvider);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new AppBar(this);
  auto* close = new QToolButton(bar);
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setText(QString::fromUtf8("\u2715"));
  close->setAutoRaise(true);
  // Leaves without saving and without a result, whatever has been typed.
  connect(close, &QToolButton::clicked, this, [this] { nav_.pop(); });
  bar->addLeading(close);
  bar->setTitle(edit ? QStringLiteral("EDIT CUSTOMER") : QStringLiteral("CUSTOMER PROFILE"));
  auto* saveButton = new AppButton(QString::fromUtf8("\u2713 Save"), AppButton::Variant::Text, bar);
  saveButton->setObjectName(QStringLiteral("SaveButton"));
  // The task returned is dropped here. A QCoro task starts at once and runs on without its handle,
  // so nobody waits for save() and it has to deal with its own errors.
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  bar->addAction(saveButton);
  outer->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  auto* col = paintedColumn(page, QStringLiteral("FormPage"), QStringLiteral("#FormPage { background: #F5F5F5; }"),
                            QMargins(16, 16, 16, 24), 14);
  scroll->setWidget(page);
  outer->addWidget(scroll, 1);

  if (wallet) {
    auto* notice = new QLabel(QString::fromUtf8("\U0001F45B  ") +
                                  QStringLiteral("WALLET ACTIVATION: ID / Roll No is mandatory to qualify this "
                                                 "customer for Wallet transactions."),
                              page);
    notice->setObjectName(QStringLiteral("WalletNotice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("background:#FFF8E1; border:1px solid #FFB300; border-radius:10px;"
                                         " padding:10px; color:#6D4C00; font-weight:600;"));
    col->addWidget(notice);
  }

  // Each call of section() points this at the new card's column, so the fields added next land in
  // the card opened last. Moving an addLine() across a section() call moves the field to another
  // card.
  QVBoxLayout* body = nullptr;
  section(col, QStringLiteral("CUSTOMER DETAILS"), &body);
  {
    QLineEdit* mobile = addLine(body, "MobileField", QStringLiteral("Mobile Number *"),
                                QStringLiteral("Enter phone number (Mandatory)"));
    mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // In the field's own row, so it stays level with the field whatever its height.
    auto* prefix = new QLabel(QStringLiteral("+91"), mobile->parentWidget());
    prefix->setObjectName(QStringLiteral("MobilePrefix"));
    prefix->setStyleSheet(QStringLiteral("font-weight:700;"));
    // The cast relies on addLine() placing each input in a row widget with a horizontal layout.
    // Index 0 puts the prefix to the left of the input; it is only a label, so "+91" is not part
    // of the text that save() reads.
    static_cast<QBoxLayout*>(mobile->parentWidget()->layout())->insertWidget(0, prefix);
  }
  addLine(body, "NameField", QStringLiteral("Full Name (Optional)"), QStringLiteral("Enter customer name"));
  addLine(body, "EmailField", QStringLiteral("Email Address (Optional)"), QStringLiteral("name@example.com"))
      ->setInputMethodHints(Qt::ImhEmailCharactersOnly);

  section(col,
          wallet ? QStringLiteral("IDENTITY & MEMBERSHIP (WALLET REQUIREMENT)") : QStringLiteral("IDENTITY & MEMBERSHIP"),
          &body);
  // The modes differ here in wording only. That the ID is mandatory for a wallet is enforced by
  // the check registered at the end of the constructor.
  QLineEdit* idNo =
      edit ? addLine(body, "IdNoField", QStringLiteral("ID No (Optional)"), QStringLiteral("Customer ID, Govt ID, or Member ID"))
           : addLine(body, "IdNoField",
                     wallet ? QStringLiteral("ID / Roll No * (Mandatory for Wallet)") : QStringLiteral("ID / Roll No (Optional)"),
                     QStringLiteral("Customer ID, Roll No, or Member ID"));
  // Connected before the fields are filled, so the red mark follows both the stored ID and later
  // typing.
  if (wallet) connect(idNo, &QLineEdit::textChanged, this, [this] { markIdField(); });
  QLineEdit* rfid = addLine(body, "RfidQrField", QStringLiteral("RFID No / QR Code (Optional)"),
                            QStringLiteral("Scan or type RFID card / QR code"));
  {
    auto* download = new QToolButton(page);
    download->setObjectName(QStringLiteral("DownloadCodeButton"));
    download->setText(QString::fromUtf8("\u2B07"));
    download->setToolTip(QStringLiteral("Download Barcode or QR Code"));
    // The button has no action of its own: a press opens the menu at once, and the entry chosen
    // decides the kind of code.
    download->setPopupMode(QToolButton::InstantPopup);
    download->setAutoRaise(true);
    sizeForFinger(download);
    auto* menu = new QMenu(download);
    menu->addAction(QStringLiteral("Download Barcode"), this, [this] { downloadCode(QStringLiteral("barcode")); });
    menu->addAction(QStringLiteral("Download QR Code"), this, [this] { downloadCode(QStringLiteral("qr")); });
    download->setMenu(menu);
    auto* scan = new QToolButton(page);
    scan->setObjectName(QStringLiteral("ScanButton"));
    scan->setText(QString::fromUtf8("\u2316"));
    scan->setToolTip(QStringLiteral("Scan RFID / QR Code"));
    scan->setAutoRaise(true);
    sizeForFinger(scan);
    connect(scan, &QToolButton::clicked, this, [this] { scanRfidQr(); });
    // Added to the input's own row, after it. The input has stretch 1 there and takes the spare
    // width, while the buttons follow at its right.
    static_cast<QHBoxLayout*>(rfid->parentWidget()->layout())->addWidget(download);
    static_cast<QHBoxLayout*>(rfid->parentWidget()->layout())->addWidget(scan);
  }

  section(col, QStringLiteral("ADDRESS & LOCATION"), &body);
  QLineEdit* location = addLine(body, "LocationField", QStringLiteral("Location URL (Google Maps) (Optional)"),
                                QStringLiteral("https://maps.google.com/?q=12.97,77.59"));
  location->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  {
    auto* test = new QToolButton(page);
    test->setObjectName(QStringLiteral("OpenMapButton"));
    if (edit) {
      test->setText(QStringLiteral("Test Map URL"));
    } else {
      test->setText(QString::fromUtf8("\U0001F4CD"));
      test->setToolTip(QStringLiteral("Open in Google Maps"));
    }
    test->setAutoRaise(true);
    sizeForFinger(test);
    connect(test, &QToolButton::clicked, this, [this] { openLocationUrl(); });
    static_cast<QHBoxLayout*>(location->parentWidget()->layout())->addWidget(test);
  }
  addLines(body, "AddressField", QStringLiteral("Address (Optional)"), QStringLiteral("Street address, city, pincode"));
  addLine(body, "GstinField", QStringLiteral("GSTIN (Optional)"), QStringLiteral("GST Number"));

  section(col, QStringLiteral("GENERAL DETAILS"), &body);
  genderRow_ = new RadioRow(Qt::Horizontal, page);
  genderRow_->setObjectName(QStringLiteral("GenderChoice"));
  genderRow_->addOption(QStringLiteral("MALE"), QStringLiteral("MALE"));
  genderRow_->addOption(QStringLiteral("FEMALE"), QStringLiteral("FEMALE"));
  // The value is set before the signal is connected, so gender_ changes only through choices
  // reported afterwards. save() reads gender_, not the row.
  genderRow_->setValue(gender_);
  connect(genderRow_, &RadioRow::chosen, this, [this](const QString& v) { gender_ = v; });
  body->addWidget(genderRow_);
  QLineEdit* dob = addLine(body, "DobField", QStringLiteral("Date of Birth (Optional)"), QStringLiteral("YYYY-MM-DD"));
  if (edit) {
    // In a plain edit the date comes from the calendar and not from typing, which keeps it in the
    // one format pickBirthday() writes. The event filter below lets a click on the field itself
    // open the calendar too. On a profile the date is typed freely.
    dob->setReadOnly(true);
    auto* calendar = new QToolButton(page);
    calendar->setObjectName(QStringLiteral("CalendarButton"));
    calendar->setText(QString::fromUtf8("\U0001F4C5"));
    calendar->setAutoRaise(true);
    sizeForFinger(calendar);
    connect(calendar, &QToolButton::clicked, this, [this] { pickBirthday(); });
    static_cast<QHBoxLayout*>(dob->parentWidget()->layout())->addWidget(calendar);
    dob->installEventFilter(this);
  } else {
    auto* icon = new QLabel(QString::fromUtf8("\U0001F4C5"), page);
    static_cast<QHBoxLayout*>(dob->parentWidget()->layout())->addWidget(icon);
  }
  addLines(body, "NotesField", QStringLiteral("Notes (Optional)"), QStringLiteral("Special instructions or customer notes"));
  // Takes the height left over when the window is taller than the cards, so they stay together at
  // the top.
  col->addStretch();

  setFieldText("MobileField", customer_.mobileNumber);
  setFieldText("NameField", customer_.fullName);
  setFieldText("EmailField", customer_.emailAddress);
  setFieldText("IdNoField", customer_.idNo);
  setFieldText("RfidQrField", customer_.rfidQrCode);
  setFieldText("LocationField", customer_.locationUrl);
  setFieldText("DobField", customer_.dateOfBirth);
  setFieldText("GstinField", customer_.gstin);
  setFieldText("AddressField", customer_.address);
  setFieldText("NotesField", customer_.notes);
  // Needed for a customer without an ID: setting an empty text on an empty input emits no
  // textChanged, so the connection above would leave the field unmarked until someone typed.
  if (wallet) markIdField();

  // A refused save marks the field; the mark goes as soon as it is filled.
  checks_ = new FieldChecks(this);
  // Registers a field that must not be blank. The rule answers the reason when the trimmed text is
  // empty and an empty string when the field passes, so a number of only spaces is refused. The
  // rule keeps the pointer `name` for later, so pass string literals, which live as long as the
  // program.
  const auto checked = [this](const char* name, QString reason) {
    QWidget* box = findChild<QWidget*>(QString::fromLatin1(name));
    checks_->add(box->findChild<QLineEdit*>(QStringLiteral("Input")), box->findChild<QLabel*>(QStringLiteral("Error")),
                 [this, name, reason] { return fieldText(name).trimmed().isEmpty() ? reason : QString(); });
  };
  // The phone number is demanded in every mode, the ID only when the form was opened to activate a
  // wallet.
  checked("MobileField", QStringLiteral("Phone number is mandatory"));
  if (wallet) checked("IdNoField", QStringLiteral("ID / Roll No is required to activate Wallet"));
}

// Appends a titled card to `page` and hands back its inner column through `body`, which must not
// be null. All cards share one object name, so a card can't be told apart by name.
QWidget* CustomerFormScreen::section(QVBoxLayout* page, const QString& title, QVBoxLayout** body) {
  auto* card = new QFrame(this);
  auto* col = paintedColumn(card, QStringLiteral("SectionCard"),
                            QStringLiteral("QFrame#SectionCard { background: white; border-radius: 12px; }"),
                            QMargins(16, 14, 16, 16), 8);
  auto* head = new QLabel(title, card);
  head->setObjectName(QStringLiteral("SectionTitle"));
  head->setStyleSheet(QStringLiteral("font-weight:700; color:#E51D34; letter-spacing:1px;"));
  col->addWidget(head);
  page->addWidget(card);
  *body = col;
  return card;
}

// Builds the named box with its caption and answers the box's column. The callers reach the box
// itself through parentWidget() of that column, and fieldText() and the other lookups find it by
// `name`, which therefore has to be unique on the form.
QVBoxLayout* CustomerFormScreen::captionedBox(QVBoxLayout* col, const char* name, const QString& label) {
  auto* box = new QWidget(this);
  box->setObjectName(QString::fromLatin1(name));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(3);
  auto* caption = new QLabel(label, box);
  caption->setObjectName(QStringLiteral("Caption"));
  caption->setStyleSheet(QStringLiteral("color:#616161; font-size:12px;"));
  v->addWidget(caption);
  col->addWidget(box);
  return v;
}

// The input sits in a row widget of its own inside the box so that a prefix, buttons or an icon
// can be put beside it, with the error line below the whole row. "Input" and "Error" repeat in
// each box; lookups find the box first and then search inside it.
QLineEdit* CustomerFormScreen::addLine(QVBoxLayout* col, const char* name, const QString& label, const QString& hint) {
  QVBoxLayout* v = captionedBox(col, name, label);
  QWidget* box = v->parentWidget();
  auto* rowBox = new QWidget(box);
  auto* row = new QHBoxLayout(rowBox);
  row->setContentsMargins(0, 0, 0, 0);
  auto* edit = new QLineEdit(rowBox);
  edit->setObjectName(QStringLiteral("Input"));
  edit->setPlaceholderText(hint);
  row->addWidget(edit, 1);
  v->addWidget(rowBox);
  auto* error = new QLabel(box);
  error->setObjectName(QStringLiteral("Error"));
  error->setStyleSheet(QStringLiteral("color:#D32F2F; font-size:12px;"));
  keepLineRoom(error);
  // Hidden means no error: fieldError() reports the text only while the label is not hidden.
  error->hide();
  v->addWidget(error);
  return edit;
}

// The field for longer text has no row widget and no error label, so it can take neither buttons
// beside it nor a rule added through `checked`.
QPlainTextEdit* CustomerFormScreen::addLines(QVBoxLayout* col, const char* name, const QString& label,
                                             const QString& hint) {
  QVBoxLayout* v = captionedBox(col, name, label);
  auto* edit = new QPlainTextEdit(v->parentWidget());
  edit->setObjectName(QStringLiteral("Input"));
  edit->setPlaceholderText(hint);
  // Room for two lines of the current font plus 18 pixels: a line spacing of 17 gives 17 * 2 + 18
  // = 52. Longer text scrolls inside the field.
  edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 18);
  v->addWidget(edit);
  return edit;
}

// Answers the text untrimmed, from either kind of input. An unknown name gives an empty string
// just as a blank field does, so a misspelt name shows up as missing data and not as an error.
QString CustomerFormScreen::fieldText(const char* name) const {
  QWidget* box = findChild<QWidget*>(QString::fromLatin1(name));
  if (!box) return {};
  if (auto* l = box->findChild<QLineEdit*>(QStringLiteral("Input"))) return l->text();
  if (auto* p = box->findChild<QPlainTextEdit*>(QStringLiteral("Input"))) return p->toPlainText();
  return {};
}

void CustomerFormScreen::setFieldText(const char* name, const QString& text) {
  QWidget* box = findChild<QWidget*>(QString::fromLatin1(name));
  if (!box) return;
  if (auto* l = box->findChild<QLineEdit*>(QStringLiteral("Input"))) l->setText(text);
  else if (auto* p = box->findChild<QPlainTextEdit*>(QStringLiteral("Input"))) p->setPlainText(text);
}

QString CustomerFormScreen::fieldError(const char* name) const {
  QWidget* box = findChild<QWidget*>(QString::fromLatin1(name));
  QLabel* error = box ? box->findChild<QLabel*>(QStringLiteral("Error")) : nullptr;
  // isHidden() tells whether the label itself was hidden, while isVisible() would also be false
  // whenever the form is not on screen.
  return error && !error->isHidden() ? error->text() : QString();
}

// Expects the ID box to exist and does not test for it, so call it only after the constructor has
// added that field. Clearing the style sheet gives the input its normal look back.
void CustomerFormScreen::markIdField() {
  QWidget* box = findChild<QWidget*>(QStringLiteral("IdNoField"));
  QLineEdit* edit = box->findChild<QLineEdit*>(QStringLiteral("Input"));
  edit->setStyleSheet(edit->text().trimmed().isEmpty()
                          ? QStringLiteral("background:#FFEBEE; border:1.5px solid #E53935; border-radius:8px;")
                          : QString());
}

namespace {
// True when the wallets read from the back end list `customerId` as the
// holder of the wallet of `idNo`. Unread, nobody is known to hold one.
bool holdsWallet(ProviderContainer& ref, qint64 customerId, const QString& idNo) {
  // A null list means not read yet, which is not the same as an empty list, though both answer
  // false. The customer and the ID must both match; `idNo` is compared as given, so the caller
  // trims it, as save() does.
  const auto& wallets = ref.read(walletProvider).state().valueOrNull();
  if (!wallets) return false;
  return std::any_of(wallets->cbegin(), wallets->cend(), [&](const WalletCustomer& w) {
    return w.customerId == customerId && w.idNo.trimmed() == idNo;
  });
}
}  // namespace

// Runs in steps: check, local row, back end, then the wallet for a profile. What is needed after a
// wait is copied into locals first, since the form can be destroyed while the save goes on; from
// then on the form is reached only through `self`. The container is held by reference and has to
// outlive the save.
QCoro::Task<void> CustomerFormScreen::save() {
  // A second press while a save runs would save and close twice.
  if (saving_ || !checks_->check()) co_return;
  // Each path that leaves the form open clears this again. The paths that close it leave it set,
  // so no further press can start a save on a form that is going away.
  saving_ = true;
  QPointer<CustomerFormScreen> self(this);
  ProviderContainer& ref = ref_;
  const Mode mode = mode_;
  QHash<QString, QString> t;
  // All texts are trimmed here once, so the row, the change sent and the wallet request agree. A
  // blank typed after the ID would otherwise make it differ from the wallet's.
  for (const char* name : kFields) t.insert(QString::fromLatin1(name), fieldText(name).trimmed());
  Customer c;
  c.id = customer_.id;
  c.mobileNumber = t.value(QStringLiteral("MobileField"));
  c.fullName = t.value(QStringLiteral("NameField"));
  c.emailAddress = t.value(QStringLiteral("EmailField"));
  c.idNo = t.value(QStringLiteral("IdNoField"));
  c.rfidQrCode = t.value(QStringLiteral("RfidQrField"));
  c.locationUrl = t.value(QStringLiteral("LocationField"));
  c.gender = gender_;
  c.dateOfBirth = t.value(QStringLiteral("DobField"));
  c.gstin = t.value(QStringLiteral("GstinField"));
  c.address = t.value(QStringLiteral("AddressField"));
  c.notes = t.value(QStringLiteral("NotesField"));
  const QString recordName = customer_.fullName;
  // The customer as the form received it. saveChanges() compares against it to find the fields
  // that differ, so it must not be replaced by the edited values or by a fresh read of the row.
  const Customer opened = customer_;
  // Holds just the columns this form edits. The keys also decide what is remembered for putting
  // the row back, so a column added here is restored after a refusal as well.
  QVariantMap row{{QStringLiteral("mobile_number"), c.mobileNumber}, {QStringLiteral("full_name"), c.fullName},
                  {QStringLiteral("email_address"), c.emailAddress}, {QStringLiteral("id_no"), c.idNo},
                  {QStringLiteral("rfid_qr_code"), c.rfidQrCode},     {QStringLiteral("location_url"), c.locationUrl},
                  {QStringLiteral("gender"), c.gender},               {QStringLiteral("date_of_birth"), c.dateOfBirth},
                  {QStringLiteral("gstin"), c.gstin},                 {QStringLiteral("address"), c.address},
                  {QStringLiteral("notes"), c.notes}};
  // The order count and the first-seen date are the bills' to keep: the copy
  // this form was opened with may be older than the stored one.
  if (mode != Mode::Edit) {
    c.createdAt = customer_.createdAt;
    c.orderCount = customer_.orderCount;
  }
  // What the row held: a change the back end refuses leaves it so.
  std::optional<QVariantMap> before;
  try {
    // Only a row with a back end id is remembered. One made here has a negative id and is not put
    // back after a refusal, so it keeps what was typed.
    if (c.id > 0)
      for (const QVariantMap& stored : co_await DatabaseHelper::instance().getCustomers())
        if (stored.value(QStringLiteral("id")).toLongLong() == c.id) {
          // Copies the stored values of the edited columns alone. Should a bill raise the order
          // count while the change travels, putting these back leaves the new count in place.
          before = QVariantMap();
          for (auto it = row.cbegin(); it != row.cend(); ++it) before->insert(it.key(), stored.value(it.key()));
        }
    // The local row is written before anything is sent. If this fails, the save stops with the
    // form open and the back end hears nothing of the change.
    co_await DatabaseHelper::instance().updateCustomer(c.id, row);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "Customer row not saved:" << e.what();
    if (!self) co_return;
    self->saving_ = false;
    SnackBar::show(self, QStringLiteral("The customer could not be saved on this device: ") + QString::fromUtf8(e.what()),
                   SnackBar::Kind::Error, 4000);
    co_return;
  }
  // The wallet must name the customer by the back end's id. It starts as the id of the form's
  // customer and is replaced by the one answered: a row made here as -3 and answered with 57
  // activates its wallet under 57.
  qint64 walletCustomerId = c.id;
  bool onlyQueued = false;
  std::optional<QString> refusedBecause;
  try {
    const QJsonValue answer = co_await ref.read(customerProvider).saveChanges(opened, c);
    if (answer.isObject()) {
      const QJsonValue id = answer.toObject().value(QStringLiteral("id"));
      bool ok = false;
      // The id may come as a number or as text, and both 57 and "57" give 57. A missing or
      // non-numeric id leaves `ok` false and the earlier id in use.
      const qint64 parsed = (id.isDouble() ? QString::number(id.toInteger()) : id.toString()).toLongLong(&ok);
      if (ok) walletCustomerId = parsed;
    }
  } catch (const CustomerSaveRefused& e) {
    qCWarning(lcUi) << "Customer refused by the back end: " << e.what();
    // This handler has to stay above the general one: CustomerSaveRefused is a std::exception too
    // and would otherwise be taken for a change that is merely waiting. The fallback text keeps
    // the message from being empty.
    refusedBecause = e.reason.isEmpty() ? QStringLiteral("The server refused the customer.") : e.reason;
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "Sync customer exception: " << e.what();
    // A failure other than a refusal counts as saved on this device, so the save carries on to the
    // closing or the wallet step and only the message changes.
    onlyQueued = true;
  }
  const QString queuedText = QStringLiteral("Saved on this device; will sync when online.");
  if (refusedBecause) {
    // Refused, the change is nowhere: the form keeps it for a person to mend.
    if (before) {
      // Done before asking whether the form still exists, so the row is put back even if the form
      // was closed meanwhile. A failure here is only logged, and the refusal is still what the
      // user sees.
      try {
        co_await DatabaseHelper::instance().updateCustomer(c.id, *before);
      } catch (const std::exception& e) {
        qCWarning(lcUi) << "Customer row not put back:" << e.what();
      }
    }
    if (!self) co_return;
    self->saving_ = false;
    SnackBar::show(self, *refusedBecause, SnackBar::Kind::Error, 4000);
    co_return;
  }
  if (mode == Mode::Edit) {
    if (!self) co_return;
    // Taken before the pop, because the form may be gone after it and the message needs a widget
    // that stays. A plain edit that reached the back end closes without a message.
    QWidget* anchor = self->nav_.window();
    self->nav_.pop();
    if (onlyQueued) SnackBar::show(anchor, queuedText, SnackBar::Kind::Warning, 3000);
    co_return;
  }
  std::optional<QString> activationError;
  // Whether she holds it is read before deciding: a list still loading is no
  // answer, and a save with nothing changed gives it no time to arrive.
  if (!c.idNo.isEmpty() && !ref.read(walletProvider).state().valueOrNull()) {
    try {
      // If this read fails the list stays unread, holdsWallet() answers false and the activation
      // is tried all the same, leaving the decision to the wallet provider.
      co_await ref.read(walletProvider).fetchWallets();
    } catch (const std::exception& e) {
      qCWarning(lcUi) << "Wallets not read:" << e.what();
    }
  }
  // One who holds the wallet of this ID already has nothing to activate (the
  // back end keeps one wallet per ID and would refuse it as used).
  if (!c.idNo.isEmpty() && !holdsWallet(ref, walletCustomerId, c.idNo)) {
    // The name typed comes first, then the one the customer had when the form opened, then the
    // phone number: with both names blank and the number 5550100 the wallet is named "Customer
    // 5550100".
    QString walletName = !c.fullName.isEmpty() ? c.fullName
                         : !recordName.isEmpty() ? recordName
                                                 : QStringLiteral("Customer ") + c.mobileNumber;
    try {
      const QVariantMap r =
          co_await ref.read(walletProvider).activateWalletCustomer(walletCustomerId, c.idNo, walletName, c.mobileNumber);
      // A refusal in the answer and an exception both end in activationError. It is the presence
      // of a value that counts as failure, so a refusal with an empty text still keeps the form
      // open.
      if (!r.value(QStringLiteral("success")).toBool()) activationError = r.value(QStringLiteral("error")).toString();
    } catch (const std::exception& e) {
      qCWarning(lcUi) << "Activate wallet exception: " << e.what();
      activationError = QString::fromUtf8(e.what());
    }
  }
  // Asked only now, so a profile closed during the save still gets its wallet activated; what
  // follows only concerns the screen.
  if (!self) co_return;
  if (activationError) {
    // The customer is saved, the wallet is not: the form stays open with the
    // reason, and a second Save updates the customer and asks again.
    self->saving_ = false;
    // One reason is not a real failure: the wallet is waiting for the customer to be delivered. It
    // is shown as a warning together with the text about syncing later, any other reason as an
    // error.
    const bool waits = *activationError == kActivationWaitsForCustomer;
    SnackBar::show(self, waits ? queuedText + QLatin1Char(' ') + *activationError
                               : QStringLiteral("Wallet not activated: ") + *activationError,
                   waits ? SnackBar::Kind::Warning : SnackBar::Kind::Error, 4000);
    co_return;
  }
  // Reached only without an activation error. The wallet wording is used whenever there is an ID,
  // also when the customer held that wallet before this save.
  QString message = (mode == Mode::WalletProfile || !c.idNo.isEmpty())
                        ? QStringLiteral("Customer \"") + c.fullName +
                              QStringLiteral("\" is now activated as a Wallet Customer!")
                        : QStringLiteral("Customer details saved successfully!");
  SnackBar::Kind kind = SnackBar::Kind::Success;
  if (onlyQueued) {
    // Takes precedence over both success texts, since the back end does not have the change yet.
    message = queuedText;
    kind = SnackBar::Kind::Warning;
  }
  QWidget* anchor = self->nav_.window();
  // Closes with true as the result, unlike the close button and the plain edit, which pass none.
  self->nav_.pop(true);
  SnackBar::show(anchor, message, kind, 3000);
}

QCoro::Task<void> CustomerFormScreen::scanRfidQr() {
  QPointer<CustomerFormScreen> self(this);
  try {
    const QVariant result =
        co_await nav_.pushForResult([](Navigator& n) -> QWidget* { return new CustomBarcodeScannerPage(n); });
    // An invalid result, the scanner's cancel value and a blank code all leave the field as it
    // was. A real code only fills the input; it is stored with the next save.
    if (!self || !result.isValid()) co_return;
    const QString code = result.toString().trimmed();
    if (code == CustomBarcodeScannerPage::kCancelled || code.isEmpty()) co_return;
    self->setFieldText("RfidQrField", code);
  } catch (const std::exception& e) {
    if (self) SnackBar::show(self, QStringLiteral("Scanner error: ") + e.what(), SnackBar::Kind::Error, 3000);
  }
}

void CustomerFormScreen::openLocationUrl() {
  QString text = fieldText("LocationField").trimmed();
  if (text.isEmpty()) return;
  if (!text.startsWith(QLatin1String("http"))) text.prepend(QStringLiteral("https://"));
  // Strict parsing reports a malformed address, where the default tolerant mode would try to
  // repair it and open something other than what was typed.
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) {
    SnackBar::show(this, QStringLiteral("Invalid URL: ") + url.errorString(), SnackBar::Kind::Error, 4000);
    return;
  }
  if (!UrlLauncher::instance().open(url))
    SnackBar::show(this, QStringLiteral("Cannot open location URL"), SnackBar::Kind::Error, 4000);
}

// Works from the texts now in the form, saved or not. `kind` is taken by value because a
// coroutine's reference parameter could dangle once the caller has returned.
QCoro::Task<void> CustomerFormScreen::downloadCode(QString kind) {
  co_await CustomerCodeDialog::show(fieldText("RfidQrField").trimmed(), this, fieldText("NameField").trimmed(), kind,
                                    fieldText("MobileField").trimmed());
}

bool CustomerFormScreen::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the date field alone, so the watched object is not compared;
  // installing it on another widget would make that one open the calendar too. The event is passed
  // on and not consumed.
  if (event->type() == QEvent::MouseButtonRelease && mode_ == Mode::Edit) pickBirthday();
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> CustomerFormScreen::pickBirthday() {
  QPointer<CustomerFormScreen> self(this);
  const QDate today = Clock::instance().now().date();
  const std::optional<QDate> picked = co_await pickCalendarDate(this, today, QDate(1900, 1, 1), today);
  // Written in the form the field's hint shows: 5 March 1990 becomes "1990-03-05". When no date is
  // picked the field keeps its text.
  if (self && picked) self->setFieldText("DobField", picked->toString(QStringLiteral("yyyy-MM-dd")));
}

}  // namespace tallimor
