/*
 * Draws a receipt on screen as a column of widgets built from a model, with a separate box for the
 * customer's phone and address. A new model throws away the whole row container and builds every
 * row afresh, while the staff picker and its busy ring belong to the card and are lent to the
 * signature row. Text labels share one factory, whose object name later lets the card list its own
 * texts in order.
 */
#include "features/receipts/widgets/receipt_preview_card.h"

#include "core/platform/url_launcher.h"
#include "core/theme/app_theme.h"
#include "core/widgets/api_image.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/divider.h"
#include "core/widgets/shown_texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// Taken off both sides, so a row has kWidth - 28 pixels to fill.
constexpr int kMargin = 14;

QColor colourOf(PreviewColour c) {
  switch (c) {
    case PreviewColour::Red: return QColor(0xD3, 0x2F, 0x2F);
    case PreviewColour::Green: return QColor(0x2E, 0x7D, 0x32);
    case PreviewColour::Blue: return QColor(0x15, 0x65, 0xC0);
    // Normal leaves the switch and shares the dark grey below, which also serves a value outside
    // the enum.
    case PreviewColour::Normal: break;
  }
  return QColor(0x21, 0x21, 0x21);
}

// Every text of the card goes through here, so one place decides the look.
QLabel* textLabel(const PreviewText& t, QWidget* parent) {
  auto* l = new QLabel(t.text, parent);
  l->setObjectName(QStringLiteral("PreviewText"));
  // The card shows the paper as it prints, word for word.
  showAsIs(l);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setAlignment(t.align | Qt::AlignVCenter);
  QFont f = l->font();
  f.setBold(t.emphasis & PreviewText::Bold);
  f.setStrikeOut(t.emphasis & PreviewText::Strike);
  // The factors act on the label's own font: 10 pt becomes 16 pt for Large and 8.5 pt for Small.
  // With both flags they multiply, giving 13.6 pt.
  if (t.emphasis & PreviewText::Large) f.setPointSizeF(f.pointSizeF() * 1.6);
  if (t.emphasis & PreviewText::Small) f.setPointSizeF(f.pointSizeF() * 0.85);
  l->setFont(f);
  QPalette p = l->palette();
  // Small print turns grey only when no colour was asked for; a small red text stays red.
  p.setColor(QPalette::WindowText, (t.emphasis & PreviewText::Small) && t.colour == PreviewColour::Normal
                                       ? AppTheme::grey600
                                       : colourOf(t.colour));
  l->setPalette(p);
  return l;
}

// The shop's name stays on one line: the type shrinks until it fits.
void shrinkToFit(QLabel* l, int width) {
  // Wrapping has to go first, since the loop measures the text as one line. The size drops in half
  // points and stops at 7 or just below, so a very long name can still be wider than the given
  // width.
  l->setWordWrap(false);
  QFont f = l->font();
  while (f.pointSizeF() > 7 && QFontMetrics(f).horizontalAdvance(l->text()) > width) f.setPointSizeF(f.pointSizeF() - 0.5);
  l->setFont(f);
}

QLabel* assetLogo(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("PreviewAssetLogo"));
  l->setAlignment(Qt::AlignCenter);
  const QPixmap logo(QStringLiteral(":/images/logo.png"));
  if (!logo.isNull()) l->setPixmap(logo.scaledToWidth(64, Qt::SmoothTransformation));
  return l;
}

}  // namespace

CustomerDetailsBox::CustomerDetailsBox(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("CustomerDetailsBox"));
  setFrameShape(QFrame::Box);
  setMaximumWidth(ReceiptPreviewCard::kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  hide();
}

// Gives a link only for a strictly valid http or https address with a host; "geo:1,2" fails on its
// scheme. Outer spaces are trimmed first because strict parsing would refuse them.
std::optional<QUrl> CustomerDetailsBox::mapLink(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return std::nullopt;
  return url;
}

void CustomerDetailsBox::setDetails(const std::optional<CustomerDetails>& details) {
  // Equal details keep the widgets already built. After an empty value there is no content, so a
  // repeat passes this test and merely hides the box again.
  if (details == details_ && content_) return;
  details_ = details;
  // Every row is a child of content_, so this one delete clears the box, and Qt takes the widget
  // out of the layout as well.
  delete content_;
  content_ = nullptr;
  setVisible(details.has_value());
  if (!details) return;
  content_ = new QWidget(this);
  layout()->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(12, 10, 12, 10);
  column->addWidget(textLabel({QStringLiteral("Customer Details"), PreviewText::Bold}, content_));
  const auto line = [this, column](QStyle::StandardPixmap icon, QWidget* body) {
    auto* row = new QHBoxLayout;
    auto* mark = new QLabel(content_);
    mark->setPixmap(style()->standardIcon(icon).pixmap(16, 16));
    row->addWidget(mark);
    row->addWidget(body, 1);
    column->addLayout(row);
  };
  if (!details->phone.isEmpty()) line(QStyle::SP_MessageBoxInformation, textLabel({details->phone}, content_));
  if (!details->phone.isEmpty() && !details->address.isEmpty()) column->addSpacing(4);
  if (details->address.isEmpty()) return;
  // The flag alone isn't enough: an address marked as a link that mapLink turns down is shown as
  // plain text instead.
  const std::optional<QUrl> link = details->addressIsLink ? mapLink(details->address) : std::nullopt;
  if (!link) {
    line(QStyle::SP_DirHomeIcon, textLabel({details->address}, content_));
    return;
  }
  auto* open = new QPushButton(QStringLiteral("Google Map Link"), content_);
  open->setObjectName(QStringLiteral("MapLink"));
  open->setProperty("variant", QStringLiteral("text"));
  open->setCursor(Qt::PointingHandCursor);
  QFont f = open->font();
  f.setUnderline(true);
  open->setFont(f);
  // The click comes long after this call has returned, so the lambda keeps its own copy of the
  // address.
  const QUrl target = *link;
  connect(open, &QPushButton::clicked, this, [target] { UrlLauncher::instance().open(target); });
  line(QStyle::SP_DirHomeIcon, open);
}

ReceiptPreviewCard::ReceiptPreviewCard(QWidget* parent) : Card(parent) {
  setFixedWidth(kWidth);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  staff_ = new QComboBox(this);
  staff_->setObjectName(QStringLiteral("StaffPicker"));
  staff_->setPlaceholderText(QStringLiteral("Select Staff"));
  staff_->hide();
  staffLoading_ = new BusyRing(16, this);
  staffLoading_->setObjectName(QStringLiteral("StaffLoading"));
  staffLoading_->hide();
}

void ReceiptPreviewCard::setModel(const ReceiptPreviewModel& model) {
  // The picker outlives the rows so a chosen name survives a rebuild.
  staff_->setParent(this);
  staff_->hide();
  staffLoading_->setParent(this);
  staffLoading_->hide();
  // Deleting rows_ destroys everything beneath it, so the picker and the ring must be back under
  // the card by now, or staff_ and staffLoading_ would dangle.
  delete rows_;
  rows_ = new QWidget(this);
  rowsColumn_ = new QVBoxLayout(rows_);
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(3);
  column_->addWidget(rows_);
  for (const PreviewRow& row : model.rows) addRow(row);
}

// Dividers, gaps, images and signatures are finished in the switch; text rows and status boxes go
// on to share the cell layout below.
void ReceiptPreviewCard::addRow(const PreviewRow& row) {
  switch (row.kind) {
    case PreviewRow::Kind::Divider:
    case PreviewRow::Kind::HeavyDivider:
      rowsColumn_->addWidget(new Divider(row.kind == PreviewRow::Kind::HeavyDivider, rows_));
      return;
    case PreviewRow::Kind::Gap: rowsColumn_->addSpacing(10); return;
    case PreviewRow::Kind::Image: addImage(row.image); return;
    case PreviewRow::Kind::Signature: addSignature(row); return;
    case PreviewRow::Kind::Texts:
    case PreviewRow::Kind::StatusBox: break;
  }
  auto* holder = new QFrame(rows_);
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  if (row.band || row.kind == PreviewRow::Kind::StatusBox) {
    // A band wins over a status box. The box takes its tone from its first cell, or from Normal
    // when it has none: a red first cell gives a solid red border over the same red at alpha 28 of
    // 255, about 11 percent.
    const QColor tone = row.band ? AppTheme::grey200
                                 : colourOf(row.cells.isEmpty() ? PreviewColour::Normal : row.cells.first().colour);
    holder->setObjectName(row.band ? QStringLiteral("PreviewBand") : QStringLiteral("PreviewStatusBox"));
    // The selector names the holder because QLabel is a QFrame too; a bare QFrame rule would paint
    // every cell inside.
    holder->setStyleSheet(row.band ? QStringLiteral("QFrame#PreviewBand { background: %1; }").arg(tone.name())
                                   : QStringLiteral("QFrame#PreviewStatusBox { background: %1; border: 1px solid %2;"
                                                    " border-radius: 6px; }")
                                         .arg(QColor(tone.red(), tone.green(), tone.blue(), 28).name(QColor::HexArgb),
                                              tone.name()));
    line->setContentsMargins(6, 4, 6, 4);
  }
  // A lone Large cell is taken for the shop's name; a Large text beside other cells keeps its size
  // and may wrap.
  const bool shopName = row.cells.size() == 1 && (row.cells.first().emphasis & PreviewText::Large);
  for (const PreviewText& t : row.cells) {
    QLabel* l = textLabel(t, holder);
    if (shopName) shrinkToFit(l, kWidth - 2 * kMargin - 4);
    // The parts are stretch factors, so cells with 2 and 1 share the line at roughly two thirds to
    // one third.
    line->addWidget(l, t.parts);
  }
  rowsColumn_->addWidget(holder);
}

void ReceiptPreviewCard::addImage(const PreviewImage& image) {
  QWidget* shown = nullptr;
  if (image.source == PreviewImage::Source::Asset) {
    shown = assetLogo(rows_);
  } else if (image.source == PreviewImage::Source::Url) {
    auto* view = new ApiImageView(assetLogo(nullptr), rows_);
    // A picture from an address gets a square of its width, whatever its height says, so the row
    // keeps its size while loading.
    view->setFixedSize(image.width, image.width);
    view->load(QUrl(image.url));
    shown = view;
  } else {
    const int maxWidth = kWidth - 2 * kMargin;
    // With only a width the picture is scaled to it, capped at the room between the margins;
    // without a width the height decides.
    QImage img = image.width > 0 ? image.image.scaledToWidth(std::min(image.width, maxWidth), Qt::SmoothTransformation)
                                 : image.image.scaledToHeight(image.height, Qt::SmoothTransformation);
    // With both sides given the picture is fitted inside that box from the original pixels,
    // keeping its shape: 200 x 100 into 100 x 100 gives 100 x 50.
    if (image.width > 0 && image.height > 0)
      img = image.image.scaled(image.width, image.height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The cap is needed again here, since scaling by height or into a box can end up wider than
    // the card.
    if (img.width() > maxWidth) img = img.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    auto* l = new QLabel(rows_);
    l->setObjectName(QStringLiteral("PreviewImage"));
    l->setPixmap(QPixmap::fromImage(img));
    shown = l;
  }
  rowsColumn_->addWidget(shown, 0, Qt::AlignHCenter);
}

void ReceiptPreviewCard::addSignature(const PreviewRow& row) {
  auto* holder = new QWidget(rows_);
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 16, 0, 0);
  if (row.customerSign) {
    auto* left = new QVBoxLayout;
    left->addSpacing(36);
    left->addWidget(textLabel({QStringLiteral("Customer Sign")}, holder));
    line->addLayout(left);
  }
  // The stretch keeps the cashier's part at the right edge even when the customer's part is
  // absent.
  line->addStretch(1);
  if (row.cashierSign) {
    auto* rightColumn = new QVBoxLayout;
    QWidget* picker = row.staffLoading ? static_cast<QWidget*>(staffLoading_) : staff_;
    picker->setParent(holder);
    // Changing the parent hides a widget in Qt, so it must be shown again after the move.
    picker->show();
    rightColumn->addWidget(picker, 0, Qt::AlignRight);
    rightColumn->addWidget(textLabel({QStringLiteral("Authorized Sign"), PreviewText::Plain, PreviewColour::Normal,
                                      Qt::AlignRight},
                                     holder));
    line->addLayout(rightColumn);
  }
  rowsColumn_->addWidget(holder);
}

// The search goes depth first in the order the children were added, so the list follows the
// receipt from top to bottom. It is empty before the first model.
QStringList ReceiptPreviewCard::texts() const {
  QStringList out;
  if (!rows_) return out;
  for (QWidget* w : rows_->findChildren<QWidget*>()) {
    if (auto* d = qobject_cast<Divider*>(w))
      out << (d->isHeavy() ? QStringLiteral("===") : QStringLiteral("---"));
    else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && l->objectName() == QLatin1String("PreviewText"))
      out << l->text();
  }
  return out;
}

}  // namespace tallimor
