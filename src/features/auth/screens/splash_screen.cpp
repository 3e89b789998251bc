#include "features/auth/screens/splash_screen.h"

#include "core/widgets/routes.h"
#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/keyboard_rules.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tallimor {

namespace {
QLabel* text(const QString& s, const QString& style, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("background: transparent; ") + style);
  return l;
}

// Left to guess, the reader asks every image-format plugin (and so loads each
// one with its libraries, about 1.5 MB) whether it claims a PNG before it
// turns to the reader built into Qt; the first window names the format. The
// scaled logo is kept for a splash shown again in this process.
QPixmap logoPixmap() {
  const QString key = QStringLiteral("tallimor-splash-logo");
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  QImageReader reader(QStringLiteral(":/images/logo.png"), "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) return pixmap;
  pixmap = QPixmap::fromImage(image.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

// The maker's mark stands in for the maker's logo, which the program does not
// carry. Drawn as a path: the program's font has no star sign, and asking the
// system for one opens the system's fonts before the first window.
class MakerStar : public QWidget {
 public:
  explicit MakerStar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MakerStar"));
    setFixedSize(30, 30);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = width() / 2.0 - 2;
    const qreal inner = outer * 0.4;
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
      const qreal r = i % 2 ? inner : outer;
      const qreal angle = -M_PI / 2 + i * M_PI / 5;
      const QPointF point = centre + QPointF(r * std::cos(angle), r * std::sin(angle));
      if (i == 0) star.moveTo(point);
      else star.lineTo(point);
    }
    star.closeSubpath();
    p.drawPath(star);
  }
};
}  // namespace

SplashScreen::SplashScreen(ProviderContainer& ref, Navigator& nav, LaunchSteps steps, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("SplashScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, AppTheme::brandRed);
  setPalette(pal);

  // The fade draws each faded widget into a buffer of its own size on every
  // frame, and the heap keeps what it once held (see memory_tuning.h): the
  // brand block and the maker line fade as two small widgets rather than as
  // one that spans the window.
  brand_ = new QWidget(this);
  brand_->setAttribute(Qt::WA_TranslucentBackground);
  signature_ = new QWidget(this);
  signature_->setAttribute(Qt::WA_TranslucentBackground);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(12);
  outer->addStretch();
  outer->addWidget(brand_, 0, Qt::AlignHCenter);
  outer->addStretch();
  outer->addWidget(signature_, 0, Qt::AlignHCenter);

  auto* opacity = new QGraphicsOpacityEffect(brand_);
  opacity->setOpacity(0.0);
  brand_->setGraphicsEffect(opacity);
  auto* signatureOpacity = new QGraphicsOpacityEffect(signature_);
  signatureOpacity->setOpacity(0.0);
  signature_->setGraphicsEffect(signatureOpacity);
  connect(opacity, &QGraphicsOpacityEffect::opacityChanged, signatureOpacity, &QGraphicsOpacityEffect::setOpacity);
  fade_ = new QPropertyAnimation(opacity, "opacity", this);
  fade_->setDuration(2000);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setEasingCurve(QEasingCurve::InQuad);
  fade_->start();

  _checkFirstLaunch(std::move(steps));
}

// The page fades in from nothing, so the first frame shows the brand colour
// alone: the words, logo and fonts they need wait until it is on the screen.
void SplashScreen::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  if (pageQueued_) return;
  pageQueued_ = true;
  QTimer::singleShot(0, this, [this] { layOutPage(); });
}

void SplashScreen::layOutPage() {
  if (getStarted_) return;
  auto* column = new QVBoxLayout(brand_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* logo = new QLabel(brand_);
  logo->setAlignment(Qt::AlignCenter);
  if (const QPixmap image = logoPixmap(); !image.isNull()) {
    logo->setPixmap(image);
  } else {
    logo->setText(QStringLiteral("T"));
    logo->setFixedSize(150, 150);
    logo->setStyleSheet(QStringLiteral("background: white; border-radius: 24px; color: %1; font-size: 100px;"
                                       " font-weight: 700;")
                            .arg(AppTheme::brandRed.name()));
  }
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addWidget(text(QStringLiteral("Welcome to Tallimor"),
                         QStringLiteral("color: white; font-size: 28px; font-weight: 700;"), brand_));
  column->addWidget(text(QStringLiteral("Your smart KOT and billing partner"),
                         QStringLiteral("color: white; font-size: 16px;"), brand_));
  getStarted_ = new QPushButton(QStringLiteral("Get Started"), brand_);
  getStarted_->setObjectName(QStringLiteral("GetStarted"));
  getStarted_->setCursor(Qt::PointingHandCursor);
  getStarted_->setMinimumSize(200, 48);
  getStarted_->setStyleSheet(QStringLiteral("QPushButton#GetStarted { background: white; color: %1; font-weight: 700;"
                                            " border-radius: 24px; font-size: 16px; }")
                                 .arg(AppTheme::brandRed.name()));
  focusWhenShown(getStarted_, getStarted_);
  column->addSpacing(16);
  column->addWidget(getStarted_, 0, Qt::AlignHCenter);

  auto* signatureColumn = new QVBoxLayout(signature_);
  signatureColumn->setContentsMargins(0, 0, 0, 0);
  signatureColumn->setSpacing(12);
  signatureColumn->addWidget(text(QStringLiteral("by"), QStringLiteral("color: white; font-size: 14px;"), signature_));
  auto* makerRow = new QHBoxLayout;
  makerRow->addStretch();
  makerRow->addWidget(new MakerStar(signature_), 0, Qt::AlignVCenter);
  auto* maker = text(QStringLiteral("Varnholt Technology"),
                     QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), signature_);
  QFont f = maker->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  maker->setFont(f);
  makerRow->addWidget(maker);
  makerRow->addStretch();
  signatureColumn->addLayout(makerRow);

  getStarted_->setVisible(showGetStarted_);
  connect(getStarted_, &QPushButton::clicked, this,
          [this] { nav_.replace(routes::countrySelection(ref_, true)); });
  // Children added to a shown widget stay hidden until shown.
  for (QWidget* part : {brand_, signature_})
    for (QWidget* w : part->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w != getStarted_) w->show();
}

QCoro::Task<void> SplashScreen::_checkFirstLaunch(LaunchSteps steps) {
  QPointer<SplashScreen> self(this);
  steps.stillShown = [self] { return !self.isNull(); };
  const auto decision = co_await decideLaunch(std::move(steps));
  if (!self || !decision) co_return;
  switch (*decision) {
    case LaunchDecision::GetStarted:
      showGetStarted_ = true;
      if (getStarted_) getStarted_->show();
      break;
    case LaunchDecision::Home: nav_.replace(routes::home(ref_)); break;
    case LaunchDecision::Onboarding: nav_.replace(routes::onboarding(ref_)); break;
    case LaunchDecision::AuthSelection: nav_.replace(routes::authSelection(ref_)); break;
  }
}

}  // namespace tallimor
