/*
 * Shows a customer's code as a printable pass, as a barcode or a QR code, and hands a picture of
 * it to the share service. Both cards are built once in the constructor and sit in a stack; the
 * chosen kind, the button's text and its enabled state are derived again by refresh() after each
 * change. The first showing starts a download by itself, and later ones come from the button. A
 * download renders the current card widget to PNG, so what is saved is what the card shows,
 * without its shadow. The download is a coroutine that can outlive the dialog, so it checks a
 * guarded pointer after each wait.
 */
#include "features/customers/dialogs/customer_code_dialog.h"

#include "core/platform/share_service.h"
#include "core/utils/logging.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/form_field.h"
#include "core/widgets/qr_code_view.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "core/platform/media/qr_code.h"
#include "features/customers/logic/pass_codes.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QCoro/QCoroTimer>
#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace tallimor {
namespace {

// Code 128 bars, black on white, stretched over the widget.
class BarsView : public QWidget {
 public:
  BarsView(pass_codes::Code128 code, QWidget* parent) : QWidget(parent), code_(std::move(code)) {
    setFixedSize(260, 90);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = code_.modules.size();
    if (n == 0) return;
    // The return above keeps an empty code from dividing by zero. The width stays fractional so
    // that the modules fill the widget exactly: 104 modules in 260 pixels are 2.5 wide each, and
    // the one at index 3 starts at 7.5.
    const qreal w = qreal(width()) / n;
    for (int i = 0; i < n; ++i)
      if (code_.modules[i]) p.fillRect(QRectF(i * w, 0, w, height()), Qt::black);
  }

 private:
  pass_codes::Code128 code_;
};

// A QR code with square modules and a white quiet margin of 10 pixels.
class QrView : public QWidget {
 public:
  QrView(QVector<QVector<bool>> modules, QWidget* parent) : QWidget(parent), modules_(std::move(modules)) {
    setFixedSize(190, 190);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = modules_.size();
    if (n == 0) return;
    // The 20 is the margin on both sides. With 25 modules a side is 170 / 25 = 6.8 pixels, so the
    // last column runs from 173.2 to 180, leaving 10 white. The matrix must be square, since n
    // bounds both rows and columns.
    const qreal side = (width() - 20.0) / n;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (modules_[y][x]) p.fillRect(QRectF(10 + x * side, 10 + y * side, side, side), Qt::black);
  }

 private:
  QVector<QVector<bool>> modules_;
};

QLabel* label(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Names, phones and codes are typed or scanned, so text that looks like markup must appear as it
  // is, not be formatted by QLabel.
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(style);
  return l;
}

}  // namespace

// The strings are taken by value because a coroutine's references could dangle once it is
// suspended. Note that kind comes before phone here, while the constructor takes phone before
// kind; both are QString, so the compiler would not catch a swap.
QCoro::Task<void> CustomerCodeDialog::show(QString code, QWidget* context, QString name, QString kind, QString phone) {
  if (code.trimmed().isEmpty()) {
    SnackBar::show(context, QStringLiteral("Please enter or scan an RFID / QR code first, then save."),
                   SnackBar::Kind::Error, 4000);
    co_return;
  }
  auto* dialog = new CustomerCodeDialog(code.trimmed(), name.trimmed(), phone.trimmed(), kind, context);
  co_await openAndWait(dialog);
}

// Any kind other than exactly "qr" selects the barcode. The code and name must already be trimmed,
// which show() does.
CustomerCodeDialog::CustomerCodeDialog(const QString& code, const QString& name, const QString& phone,
                                       const QString& kind, QWidget* parent)
    : InWindowDialog(parent), code_(code), name_(name), phone_(phone),
      selectedType_(kind == QLatin1String("qr") ? QStringLiteral("qr") : QStringLiteral("barcode")) {
  setObjectName(QStringLiteral("CustomerCodeDialog"));
  setWindowTitle(QStringLiteral("Customer Code Pass"));
  setMaximumWidth(420);
  setStyleSheet(QStringLiteral("QDialog#CustomerCodeDialog { background: white; border-radius: 16px; }"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 20);
  col->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->addWidget(label(QString::fromUtf8("\U0001F4C7"), QStringLiteral("font-size:18px;"), this));
  header->addWidget(label(QStringLiteral("Customer Code Pass"), QStringLiteral("font-size:17px; font-weight:700;"), this),
                    1);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setText(QString::fromUtf8("\u2715"));
  close->setAutoRaise(true);
  sizeForFinger(close);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  col->addLayout(header);

  auto* chips = new QHBoxLayout;
  barcodeChip_ = new ChoiceChip(QString::fromUtf8("\u2016\u2016 Barcode"), this);
  qrChip_ = new ChoiceChip(QString::fromUtf8("\u25A6 QR Code"), this);
  connect(barcodeChip_, &QPushButton::clicked, this, [this] { selectType(QStringLiteral("barcode")); });
  connect(qrChip_, &QPushButton::clicked, this, [this] { selectType(QStringLiteral("qr")); });
  chips->addWidget(barcodeChip_);
  chips->addWidget(qrChip_);
  chips->addStretch();
  col->addLayout(chips);

  // The cards copy code_, name_ and phone_ into their labels here, so changing those members later
  // would not alter what is shown.
  barcodeCard_ = buildCard(true);
  qrCard_ = buildCard(false);
  // One room for both cards, the taller's: picking the other kind moves
  // neither the chips above nor the download button below.
  cards_ = new QStackedWidget(this);
  cards_->addWidget(barcodeCard_);
  cards_->addWidget(qrCard_);
  col->addWidget(cards_);

  download_ = new AppButton(QString(), AppButton::Variant::Primary, this);
  download_->setObjectName(QStringLiteral("DownloadButton"));
  download_->setFixedHeight(48);
  connect(download_, &QPushButton::clicked, this, [this] { downloadCurrentImage(); });
  // Why a download failed is said under its button, in a line kept for it: a
  // message laid over the pass would hide the card and the button itself.
  auto* foot = new QVBoxLayout;
  foot->setSpacing(4);
  foot->addWidget(download_);
  problem_ = label(QString(), QStringLiteral("color:#c62828; font-size:12px;"), this);
  problem_->setObjectName(QStringLiteral("DownloadProblem"));
  problem_->setWordWrap(true);
  keepLineRoom(problem_);
  problem_->hide();
  foot->addWidget(problem_);
  col->addLayout(foot);
  // Comes last because it uses the chips, the stack and the button, all of which must exist by
  // now.
  refresh();
}

// Builds one complete pass: heading, name, phone if there is one, a dividing line, then the code
// as a picture with its text below. When the picture cannot be made, a note takes its place, so
// the card is never missing its lower part.
QWidget* CustomerCodeDialog::buildCard(bool barcode) {
  auto* card = new QFrame(this);
  card->setObjectName(barcode ? QStringLiteral("BarcodeCard") : QStringLiteral("QrCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  // The rule is tied to the object name because QLabel is itself a QFrame; a bare QFrame rule
  // would draw this border around the labels inside too.
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 14px; }")
                          .arg(card->objectName()));
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 30));
  card->setGraphicsEffect(shadow);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->addWidget(label(QStringLiteral("CUSTOMER PASS"),
                       QStringLiteral("border:none; color:#757575; font-size:11px; font-weight:600; letter-spacing:3px;"),
                       card));
  top->addStretch();
  top->addWidget(label(barcode ? QStringLiteral("BARCODE 128") : QStringLiteral("QR CODE"),
                       QStringLiteral("border:none; background:#E3F2FD; color:#1565C0; font-size:10px; font-weight:700;"
                                      " padding:3px 8px; border-radius:8px;"),
                       card));
  col->addLayout(top);

  QLabel* name = label(name_.isEmpty() ? QStringLiteral("Customer Pass") : name_,
                       QStringLiteral("border:none; font-size:18px; font-weight:700;"), card);
  name->setObjectName(QStringLiteral("PassName"));
  name->setAlignment(Qt::AlignCenter);
  col->addWidget(name);
  if (!phone_.isEmpty()) {
    QLabel* phone = label(QStringLiteral("+91 ") + phone_, QStringLiteral("border:none; color:#616161;"), card);
    phone->setObjectName(QStringLiteral("PassPhone"));
    phone->setAlignment(Qt::AlignCenter);
    col->addWidget(phone);
  }
  auto* line = new QFrame(card);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:#E0E0E0; border:none;"));
  col->addWidget(line);

  if (barcode) {
    // Not every text can be encoded as Code 128. On failure the card shows the encoder's reason
    // and points to the QR kind, which the user can pick with the chip.
    const pass_codes::Code128 bars = pass_codes::encodeCode128(code_);
    if (bars.ok()) {
      auto* band = new QWidget(card);
      band->setFixedHeight(95);
      band->setStyleSheet(QStringLiteral("background:white; border:none;"));
      auto* row = new QHBoxLayout(band);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(new BarsView(bars, band), 0, Qt::AlignCenter);
      col->addWidget(band);
      col->addSpacing(5);
      QLabel* text = label(code_, QStringLiteral("border:none; font-size:14px; font-weight:700; letter-spacing:2px;"), card);
      text->setObjectName(QStringLiteral("PassCode"));
      text->setAlignment(Qt::AlignCenter);
      col->addWidget(text);
    } else {
      QLabel* warn = label(QString::fromUtf8("\u26A0 ") + QStringLiteral("Cannot encode into Barcode 128: ") +
                               bars.error + QStringLiteral("\nPlease select QR Code format."),
                           QStringLiteral("background:#FFF8E1; border:1px solid #FFE082; border-radius:8px;"
                                          " color:#8D6E00; padding:10px;"),
                           card);
      warn->setObjectName(QStringLiteral("PassWarning"));
      warn->setWordWrap(true);
      col->addWidget(warn);
    }
  } else {
    const QString qrMissing = qrCodesUnavailableText();
    if (qrMissing.isEmpty()) col->addWidget(new QrView(qrCodeModules(code_), card), 0, Qt::AlignCenter);
    else col->addWidget(qrUnavailableNote(qrMissing, 190, card), 0, Qt::AlignCenter);
    QLabel* text = label(code_, QStringLiteral("border:none; font-size:15px; font-weight:700; letter-spacing:2px;"), card);
    // The label's style sheet names a size and weight but no family, so the fixed-width family has
    // to come from this font.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    mono.setPixelSize(15);
    text->setFont(mono);
    text->setObjectName(QStringLiteral("PassCode"));
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
  }
  return card;
}

void CustomerCodeDialog::selectType(const QString& kind) {
  // Picking the kind already chosen still refreshes, which sets both chips' check marks from
  // selectedType_ again.
  if (kind == selectedType_) return refresh();
  selectedType_ = kind;
  refresh();
}

// Brings the chips, the visible card and the button in line with selectedType_ and busy_. Call it
// after changing either one; nothing here changes them.
void CustomerCodeDialog::refresh() {
  const bool barcode = selectedType_ == QLatin1String("barcode");
  barcodeChip_->setChecked(barcode);
  qrChip_->setChecked(!barcode);
  cards_->setCurrentWidget(barcode ? barcodeCard_ : qrCard_);
  download_->setEnabled(!busy_);
  // The order matters, as the index below picks from it: 0 while busy, otherwise 1 for the barcode
  // and 2 for the QR code.
  const QStringList says = {QStringLiteral("Generating PNG..."), QString::fromUtf8("\u2B07 Download Barcode (PNG)"),
                            QString::fromUtf8("\u2B07 Download QR Code (PNG)")};
  download_->setText(says[busy_ ? 0 : barcode ? 1 : 2]);
  // The button keeps the room of its longest words in the shown language:
  // its saying "Generating" and back resizes neither it nor the pass.
  const QFontMetrics metrics = download_->fontMetrics();
  int widest = 0;
  for (const QString& s : says) widest = std::max(widest, metrics.horizontalAdvance(shownText(s)));
  // The size hint less the current text's width is the button's own padding, to which the widest
  // text is added. With a hint of 220, a text of 160 and a widest text of 200, the minimum is 200
  // + 220 - 160 = 260.
  download_->setMinimumWidth(widest + download_->sizeHint().width() - metrics.horizontalAdvance(download_->text()));
}

// Visibility decides, so this is also empty while the dialog itself is not on screen, even if a
// message is set.
QString CustomerCodeDialog::problem() const { return problem_->isVisible() ? problem_->text() : QString(); }

void CustomerCodeDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events come again whenever the dialog is hidden and shown, but the automatic download
  // must run only once.
  if (firstShown_) return;
  firstShown_ = true;
  QPointer<CustomerCodeDialog> self(this);
  // Deferred to the event loop so that the download starts after the show event has been handled,
  // not in the middle of it.
  QTimer::singleShot(0, this, [self] {
    if (self) self->downloadCurrentImage();
  });
}

namespace {

QByteArray renderPng(QWidget* card) {
  // Three image pixels per card pixel keep the code sharp: a card of 360 by 400 gives 1080 by
  // 1200. The ratio set next lets the card draw in its own coordinates and still fill the picture.
  QPixmap pixmap(card->size() * 3);
  pixmap.setDevicePixelRatio(3);
  // A new pixmap's contents are undefined, and the area outside the card's rounded corners is not
  // painted by it.
  pixmap.fill(Qt::white);
  // A widget drawn through its shadow effect comes out blank; the shadow is
  // for the screen only.
  QGraphicsEffect* shadow = card->graphicsEffect();
  if (shadow) shadow->setEnabled(false);
  card->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  if (shadow) shadow->setEnabled(true);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  pixmap.toImage().save(&buffer, "PNG");
  return bytes;
}

ShareRequest pngShare(const QString& fileName, QByteArray bytes, QWidget* anchor) {
  ShareRequest request;
  request.files << SharedFile{fileName, QStringLiteral("image/png"), std::move(bytes)};
  request.anchor = anchor;
  return request;
}

}  // namespace

// One download at a time: busy_ is set before the first wait, so a second click or the automatic
// start returns at once. Everything before that wait runs directly in the caller.
QCoro::Task<void> CustomerCodeDialog::downloadCurrentImage() {
  if (busy_) co_return;
  busy_ = true;
  refresh();
  QPointer<CustomerCodeDialog> self(this);
  // The kind and card are fixed now, so picking the other chip during a wait cannot pair one
  // kind's file name with the other's picture.
  const bool barcode = selectedType_ == QLatin1String("barcode");
  QPointer<QWidget> card(barcode ? barcodeCard_ : qrCard_);
  // Does nothing once the dialog is gone, so it can be called after any wait, also from the
  // handler below.
  const auto failed = [self](const QString& why) {
    if (!self) return;
    self->problem_->setText(why);
    self->problem_->show();
  };
  problem_->clear();
  problem_->hide();
  try {
    // The pause returns to the event loop, which can repaint the button as busy before rendering
    // occupies the thread.
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    if (!self) co_return;
    // The card would be saved with the note in the code's place.
    if (const QString qrMissing = barcode ? QString() : qrCodesUnavailableText(); !qrMissing.isEmpty())
      throw std::runtime_error(qrMissing.toStdString());
    // The stack hides the card that is not current, so switching kinds during the pause ends here
    // with the message instead of a picture.
    if (!card || !card->isVisible()) {
      failed(shownText(QStringLiteral("Could not render image. Please try again.")));
    } else {
      QByteArray png = renderPng(card);
      if (!png.isEmpty()) {
        const QString file = pass_codes::fileName(name_, barcode, code_);
        co_await ShareService::instance().share(pngShare(file, std::move(png), self));
        if (self)
          SnackBar::show(self, barcode ? QStringLiteral("Barcode downloaded successfully!")
                                       : QStringLiteral("QR Code downloaded successfully!"),
                         SnackBar::Kind::Success, 2000);
      }
    }
  } catch (const std::exception& e) {
    // Catches both the missing QR support thrown above and errors from rendering or sharing, and
    // shows the reason under the button.
    qCWarning(lcUi) << "Error generating code image: " << e.what();
    failed(shownText(QStringLiteral("Download error: %1"), {shownText(QString::fromUtf8(e.what()))}));
  }
  // Success and failure both come through here to free the button again. An added early return
  // that skips this while the dialog lives would leave busy_ set and block further downloads.
  if (!self) co_return;
  busy_ = false;
  refresh();
}

}  // namespace tallimor
