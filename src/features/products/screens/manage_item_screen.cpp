/*
 * Shows one item with its variants for editing, and saves or deletes it through the products
 * provider. All edits live in state_: fields write into it as the user types, and rebuild() throws
 * the page body away and draws it again from there, so a value that never reached state_ is lost
 * at the next rebuild. The Simple mode shows blocks for the item, the Advance mode a card per
 * variant, whose editor opens as its own page and answers with a map. Saving, deleting and the
 * pickers are coroutines, and each checks after waiting that the screen still exists before
 * touching it.
 */
#include "features/products/screens/manage_item_screen.h"
#include "features/products/screens/inventory_management_screen.h"

#include "core/network/api_constants.h"
#include "core/platform/clock.h"
#include "core/platform/ui/image_picker.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/navigator.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/products/dialogs/item_pickers.h"
#include "features/products/logic/item_barcode.h"
#include "features/products/logic/variant_editor.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/catalogue_widgets.h"
#include "features/products/screens/item_form_parts.h"
#include "features/products/screens/variant_edit_screen.h"
#include "features/products/widgets/barcode_label_section.h"
#include "features/products/widgets/recipe_builder_widget.h"
#include "core/utils/paise.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

constexpr const char* kDark = "#263238";
// What the label block prints while the name or the price is empty.
const QString kNewItem = QStringLiteral("New Item");
const QString kNoPrice = QStringLiteral("0.00");

QFrame* card(QWidget* parent, const QString& name = QStringLiteral("ItemCard")) { return item_form::card(parent, name); }
using item_form::caption;
using item_form::field;
using item_form::labelled;

// A filled circle of `side` pixels holding the picture at `path` when it loads.
QLabel* redCircle(const QString& path, int side, QWidget* parent) {
  // The red circle is always made; a picture is laid over it only if one is at hand, so a missing
  // or unloaded picture still leaves a complete placeholder.
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("ProductCircle"));
  l->setFixedSize(side, side);
  // A radius of half the side makes the square label round: 48 px gets 24.
  l->setStyleSheet(QStringLiteral("background:#e53935;border-radius:%1px;").arg(side / 2));
  if (path.isEmpty()) return l;
  QImage img;
  // A picture just chosen on this screen is a "data:" URL and is used as it stands; any other path
  // is first turned into an address by ApiConstants.
  const QString url = path.startsWith(QLatin1String("data:")) ? path : ApiConstants::buildImageUrl(path);
  // If the picture is not ready the plain circle is returned. The cache's ready signal later leads
  // to a rebuild, which comes through here again and then finds it.
  if (ImageCache::instance().image(url, QSize(side, side), &img) == ImageCache::State::Ready && !img.isNull()) {
    QPixmap round(side, side);
    round.fill(Qt::transparent);
    QPainter p(&round);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, side, side);
    // The clip has to be set before drawing, as it cuts the square picture to the circle; the
    // transparent fill keeps the corners clear.
    p.setClipPath(clip);
    p.drawImage(QRect(0, 0, side, side), img);
    // The painter is ended by hand because a pixmap should not be handed on while it is still
    // being painted on.
    p.end();
    l->setPixmap(round);
  }
  return l;
}

QString moneyWhole(double v) { return activeCurrencySymbol + moneyAmountText(v); }

}  // namespace

ManageItemScreen::ManageItemScreen(ProviderContainer& ref, Navigator& nav, QString itemName, QList<Product> products,
                                   QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), given_(products), state_(loadItemEditor(itemName, products)) {
  QVBoxLayout* col = item_form::setUpPage(this, QStringLiteral("ManageItemScreen"));
  // Must exist before the first rebuild(), which puts the body into it.
  scroll_ = item_form::pageScroll(this);
  // Runs before the scroll area is added to the layout. The top bar inserts itself at index 0
  // either way, so it stays above the body.
  rebuild();
  col->addWidget(scroll_, 1);
  // The tags list redraws the tags section when it arrives.
  connect(&ref_.read(tagsProvider), &TagsNotifier::changed, this, [this] { rebuild(); });
  // Pictures in the red circles are drawn once they have loaded.
  connect(&ImageCache::instance(), &ImageCache::ready, this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
  // Put off to the event loop, so the constructor finishes first and the page can appear without
  // waiting. With this screen as the context, the call is dropped if the screen is gone by then.
  QTimer::singleShot(0, this, [this] { chooseCategoryAfterFirstFrame(); });
}

ManageItemScreen::~ManageItemScreen() { closed_ = true; }

QWidget* ManageItemScreen::findPiece(const QString& name) const {
  // Searches all descendants by object name, and so do rebuild() and setSaving(). Renaming a
  // widget in the build methods therefore needs a look at the searches too. With a shared name,
  // such as that of the variant cards, one match is returned.
  return findChild<QWidget*>(name);
}

void ManageItemScreen::chooseCategoryAfterFirstFrame() {
  // If the categories have not arrived, or failed to, the choice is made from an empty list
  // instead of waiting.
  const QList<Category> list =
      ref_.read(categoriesProvider).state().valueOrNull().value_or(QList<Category>());
  state_.selectedCategory = initialCategory(state_.variants, list);
  rebuild();
}

void ManageItemScreen::rebuild() {
  // The bar is built once and afterwards only brought up to date, unlike the body, which is
  // replaced whole each time.
  if (!topBar_) {
    topBar_ = buildTopBar();
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, topBar_);
  }
  // Stored or not, after a save that created the first product.
  if (auto* title = topBar_->findChild<QLabel*>(QStringLiteral("TitleLabel")))
    title->setText(state_.isExisting() ? QStringLiteral("MANAGE ITEM") : QStringLiteral("CREATE ITEM"));
  if (auto* del = topBar_->findChild<QPushButton*>(QStringLiteral("DeleteButton"))) del->setVisible(state_.isExisting());
  // Taken from state_, so a rebuild in the middle of a save, for instance when a picture loads,
  // does not enable the button again.
  if (auto* save = topBar_->findChild<QPushButton*>(QStringLiteral("SaveButton"))) save->setEnabled(!state_.isSaving);
  // The new body reads everything from state_. Any new input on this page has to write there at
  // each edit, or its content vanishes when a picture or the tags list arrives.
  body_ = buildBody();
  item_form::replacePage(scroll_, this, body_);
}

QWidget* ManageItemScreen::buildTopBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("ItemTopBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("QFrame#ItemTopBar{background:white;border-bottom:1px solid #e0e0e0;}"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 6, 8, 6);
  QToolButton* close = item_form::closeButton(bar);
  connect(close, &QToolButton::clicked, this, [this] { closeScreen(); });
  row->addWidget(close);
  QPushButton* del = item_form::barButton(QStringLiteral("DELETE"), QStringLiteral("DeleteButton"),
                                         item_form::kDeleteColour, 12, bar);
  connect(del, &QPushButton::clicked, this, [this] { deleteItem(); });
  row->addWidget(del);
  auto* title = new QLabel(state_.isExisting() ? QStringLiteral("MANAGE ITEM") : QStringLiteral("CREATE ITEM"), bar);
  title->setObjectName(QStringLiteral("TitleLabel"));
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
  // Ignoring the title's own width lets it shrink in a narrow window, so the buttons beside it
  // keep theirs.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title, 1);
  auto* heart = new QToolButton(bar);
  heart->setObjectName(QStringLiteral("FavouriteButton"));
  heart->setText(QStringLiteral("\u2661"));
  heart->setAutoRaise(true);
  // The outline heart's strokes are thin: at the bar's text size they read pale.
  heart->setStyleSheet(QStringLiteral("QToolButton{color:#212121;font-size:22px;font-weight:bold;}"));
  sizeForFinger(heart);
  row->addWidget(heart);
  QPushButton* save = item_form::barButton(QStringLiteral("SAVE"), QStringLiteral("SaveButton"),
                                          QStringLiteral("#2e7d32"), 16, bar,
                                          QStringLiteral("QPushButton:disabled{background:#a5d6a7;}"));
  save->setEnabled(!state_.isSaving);
  connect(save, &QPushButton::clicked, this, [this] { saveAll(); });
  row->addWidget(save);
  return bar;
}

QWidget* ManageItemScreen::buildBody() {
  QVBoxLayout* col = nullptr;
  QWidget* body = item_form::pageBody(QStringLiteral("ItemBody"), &col);

  // Image area.
  auto* image = new QPushButton(body);
  image->setObjectName(QStringLiteral("ImageArea"));
  image->setFixedSize(120, 120);
  image->setCursor(Qt::PointingHandCursor);
  image->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #bdbdbd;border-radius:8px;}QLabel{color:#616161;}"));
  auto* imageCol = new QVBoxLayout(image);
  // Both an absent picture and an empty string lead to the "Add Image" prompt.
  if (state_.imageData && !state_.imageData->isEmpty()) {
    QWidget* shown = ApiConstants::buildImageWidget(*state_.imageData, nullptr, image);
    // The picture lies on top of the button; without this it would swallow the click that should
    // open the image picker. The labels in the other branch need it for the same reason.
    shown->setAttribute(Qt::WA_TransparentForMouseEvents);
    shown->setFixedSize(110, 110);
    imageCol->addWidget(shown, 0, Qt::AlignCenter);
  } else {
    auto* icon = new QLabel(QStringLiteral("\U0001F4F7"), image);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size:28px;"));
    auto* text = new QLabel(QStringLiteral("Add Image"), image);
    text->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {icon, text}) {
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      imageCol->addWidget(l);
    }
  }
  connect(image, &QPushButton::clicked, this, [this] { pickImage(); });
  col->addWidget(image, 0, Qt::AlignHCenter);

  // Name and shortcuts.
  auto addFieldCard = [&](const QString& icon, const QString& label, const QString& name, QString* value) {
    QFrame* c = card(body);
    auto* row = new QHBoxLayout(c);
    auto* i = new QLabel(icon, c);
    i->setStyleSheet(QStringLiteral("font-size:18px;color:#2e7d32;"));
    row->addWidget(i);
    auto* edit = field(label, *value, name, c);
    row->addWidget(labelled(label, edit, c), 1);
    // The connection keeps a pointer into state_, which is a member and lives as long as the
    // screen. state_ may be assigned to as a whole, as saveAll() does, because its address stays.
    // textEdited fires for typing but not for text set by code, so filling the field writes
    // nothing back.
    connect(edit, &QLineEdit::textEdited, this, [value](const QString& t) { *value = t; });
    col->addWidget(c);
    return edit;
  };
  QLineEdit* nameEdit = addFieldCard(QStringLiteral("\u2714"), QStringLiteral("Item Name *"),
                                     QStringLiteral("ItemNameField"), &state_.name);
  addFieldCard(QStringLiteral("\u2318"), QStringLiteral("Shortcuts (comma separated)"), QStringLiteral("ShortcutsField"),
               &state_.shortcut);

  // Category and unit selector cards.
  auto selector = [&](const QString& name, const QString& cap, const QString& value, QWidget* icon,
                      std::function<void()> onTap) {
    auto* c = new QPushButton(body);
    c->setObjectName(name);
    c->setCursor(Qt::PointingHandCursor);
    c->setMinimumHeight(58);
    c->setStyleSheet(QStringLiteral("QPushButton#%1{background:white;border:1px solid #eeeeee;border-radius:10px;text-align:left;}"
                                    "QLabel{color:#212121;}").arg(name));
    c->setMinimumHeight(64);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(12, 6, 12, 6);
    // The icon is made without a parent and handed over here, so whoever calls this lambda gives
    // up ownership of it.
    icon->setParent(c);
    // Icon, texts and arrow all let the mouse through, so the whole card acts as one button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* capLabel = caption(cap, c);
    auto* valueLabel = new QLabel(value, c);
    // The value label's name is built from the card's, for example "CategoryCardValue".
    valueLabel->setObjectName(name + QStringLiteral("Value"));
    valueLabel->setStyleSheet(QStringLiteral("font-size:15px;"));
    for (QLabel* l : {capLabel, valueLabel}) {
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    auto* arrow = new QLabel(QStringLiteral("\u25BE"), c);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
    connect(c, &QPushButton::clicked, this, std::move(onTap));
    col->addWidget(c);
  };
  QWidget* categoryIcon = nullptr;
  const std::optional<Category>& chosen = state_.selectedCategory;
  // A category may lack a picture or have an empty address; both get the tick mark in place of the
  // circle.
  if (chosen && chosen->imageUrl && !chosen->imageUrl->isEmpty()) {
    categoryIcon = redCircle(*chosen->imageUrl, 24, nullptr);
  } else {
    auto* l = new QLabel(QStringLiteral("\u2714"));
    l->setStyleSheet(QStringLiteral("color:#2e7d32;font-size:18px;"));
    categoryIcon = l;
  }
  selector(QStringLiteral("CategoryCard"), QStringLiteral("Category: *"),
           chosen ? chosen->name : QStringLiteral("snacks"), categoryIcon, [this] { showCategorySelection(); });
  auto* unitIcon = new QLabel(QStringLiteral("\u2696"));
  unitIcon->setStyleSheet(QStringLiteral("font-size:18px;"));
  selector(QStringLiteral("UnitCard"), QStringLiteral("Sell by Unit"), state_.sellMode, unitIcon,
           [this] { showUnitSelection(); });

  // Simple / Advance.
  auto* modes = new QFrame(body);
  modes->setObjectName(QStringLiteral("ModeSwitch"));
  modes->setStyleSheet(QStringLiteral("QFrame#ModeSwitch{border:1px solid %1;border-radius:8px;background:white;}").arg(kDark));
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(2, 2, 2, 2);
  modeRow->setSpacing(0);
  for (const bool advance : {false, true}) {
    auto* half = new QPushButton(QStringLiteral("Simple"), modes);
    // French names the mode apart from the payment's "Advance" (see the add-item screen).
    if (advance) setShownText(half, QStringLiteral("Advance%1"), {QString()});
    half->setObjectName(advance ? QStringLiteral("AdvanceTab") : QStringLiteral("SimpleTab"));
    sizeForFinger(half);
    // One loop draws both halves, and the half whose mode equals the state's is the dark one.
    const bool on = state_.isAdvanceMode == advance;
    half->setStyleSheet(on ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;padding:8px;font-weight:bold;}").arg(kDark)
                           : QStringLiteral("QPushButton{background:white;color:%1;border:none;padding:8px;}").arg(kDark));
    // Switching changes what is shown and nothing else in state_, so what was entered in one mode
    // is still there after going to the other and back.
    connect(half, &QPushButton::clicked, this, [this, advance] {
      state_.isAdvanceMode = advance;
      rebuild();
    });
    modeRow->addWidget(half, 1);
  }
  col->addWidget(modes);

  if (state_.isAdvanceMode) {
    // The index goes with each card, since it is what later tells applyVariantResult() which
    // variant to replace or remove.
    for (int i = 0; i < state_.variants.size(); ++i) col->addWidget(buildVariantCard(state_.variants.at(i), i));
    auto* add = new QPushButton(QStringLiteral("ADD VARIANT +"), body);
    add->setObjectName(QStringLiteral("AddVariantButton"));
    add->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:8px;padding:12px;font-weight:bold;}").arg(kDark));
    connect(add, &QPushButton::clicked, this, [this] { addNewVariant(); });
    col->addWidget(add);
  } else {
    col->addWidget(buildSimpleBlocks());
    // The label block exists in Simple mode only, so it is searched for after the blocks are
    // built. It is also the context of the connection, which therefore ends when the block is
    // deleted with its body.
    if (auto* labels = body->findChild<BarcodeLabelSection*>()) {
      connect(nameEdit, &QLineEdit::textEdited, labels,
              [labels](const QString& t) { labels->setItemName(item_form::labelText(t, kNewItem)); });
    }
    // The header follows the name as it is typed.
    if (auto* header = body->findChild<QLabel*>(QStringLiteral("HeaderName"))) {
      // The header is changed directly because a rebuild here would replace the very field being
      // typed in. An emptied name brings back "Item Details", as in buildSimpleBlocks().
      connect(nameEdit, &QLineEdit::textEdited, header, [header](const QString& t) {
        header->setText(t.isEmpty() ? QStringLiteral("Item Details") : t);
      });
    }
  }
  col->addStretch(1);
  return body;
}

std::function<void()> ManageItemScreen::redraw() {
  // The form helpers receive this as their way to ask for a redraw. It holds the bare screen
  // pointer, so it may be called only while the screen lives.
  return [this] { rebuild(); };
}

QWidget* ManageItemScreen::buildSimpleBlocks() {
  auto* host = new QWidget;
  auto* col = new QVBoxLayout(host);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  // Points into state_.variants and is used just while building; it must not be kept in a handler,
  // because the list can change. A new item without variants gives null and a plain circle.
  const Product* first = state_.variants.isEmpty() ? nullptr : &state_.variants.first();

  // 1. Header.
  QFrame* header = card(host);
  auto* hrow = new QHBoxLayout(header);
  hrow->addWidget(redCircle(first ? first->imageUrl : QString(), 48, header));
  auto* title = new QLabel(state_.name.isEmpty() ? QStringLiteral("Item Details") : state_.name, header);
  title->setObjectName(QStringLiteral("HeaderName"));
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
  hrow->addWidget(title, 1);
  col->addWidget(header);

  // 2. Price, cost, stock.
  QFrame* prices = card(host);
  auto* prow = new QHBoxLayout(prices);
  auto numberField = [&](const QString& label, const QString& name, QString* value) {
    auto* e = field(label, *value, name, prices);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Prices and stock are kept as the text typed, not as numbers, so half-typed input such as
    // "12." survives a rebuild unchanged.
    connect(e, &QLineEdit::textEdited, this, [value](const QString& t) { *value = t; });
    prow->addWidget(labelled(label, e, prices), 1);
    return e;
  };
  QLineEdit* priceEdit = numberField(QStringLiteral("Selling Price*"), QStringLiteral("PriceField"), &state_.price);
  numberField(QStringLiteral("Cost Price"), QStringLiteral("CostField"), &state_.cost);
  numberField(QStringLiteral("Stock Available"), QStringLiteral("StockField"), &state_.stock);
  col->addWidget(prices);

  // 3. Auto-update stock.
  col->addWidget(item_form::autoStockCard(host, QStringLiteral("ItemCard"), this, &state_.autoUpdateStock,
                                         QStringLiteral("\u21C4")));

  // 4. Barcode, with the label block under the code.
  BarcodeLabelSection* labels = nullptr;
  // The helper fills in labels through its last argument, so the connection to the price field can
  // be made only after this call.
  QWidget* barcode = item_form::barcodeBlock(ref_, &state_.barcode, item_form::labelText(state_.name, kNewItem),
                                             item_form::labelText(state_.price, kNoPrice), [this] { scanBarcode(); },
                                             &labels);
  // Keeps the printed price in step with typing without a rebuild; an empty price falls back to
  // kNoPrice, as it did when the block was created.
  connect(priceEdit, &QLineEdit::textEdited, labels,
          [labels](const QString& t) { labels->setPrice(item_form::labelText(t, kNoPrice)); });
  col->addWidget(item_form::barcodeRow(this, redraw(), barcode, &state_.hasBarcode, &state_.barcode));

  // 5. Expiry.
  col->addWidget(item_form::flagRow(this, redraw(), buildExpiryConfig(), QStringLiteral("\u23F3"),
                                    QStringLiteral("#ef6c00"), &state_.trackExpiry, QStringLiteral("Track Expiry?"),
                                    QStringLiteral("Expiry")));

  // 6. Tax.
  auto* tax = new QFrame;
  {
    tax->setObjectName(QStringLiteral("TaxBox"));
    tax->setStyleSheet(QStringLiteral("QFrame#TaxBox{background:white;border-radius:8px;}"));
    auto* tcol = new QVBoxLayout(tax);
    // The tax text is edited through a pointer, but the inclusive and exclusive switches go
    // through setters of state_. Setting those flags directly would bypass whatever else the
    // setters do.
    item_form::addTaxFields(tcol, tax, this, redraw(),
                            {&state_.tax, state_.isTaxInclusive, state_.isTaxExclusive,
                             [this](bool on) { state_.setTaxInclusive(on); },
                             [this](bool on) { state_.setTaxExclusive(on); }},
                            true);
  }
  col->addWidget(item_form::checkRow(this, redraw(), tax, QStringLiteral("%"), QStringLiteral("#00897b"),
                                     [this](bool on) { state_.setHasTax(on); }, QStringLiteral("Add Tax"),
                                     state_.hasTax, QStringLiteral("Tax")));

  // 7. Notes.
  col->addWidget(item_form::notesRow(this, redraw(), QStringLiteral("Enter internal notes..."), &state_.notes,
                                     &state_.hasNotes));

  // 8. Modifiers.
  auto* mods = new QWidget;
  {
    auto* mrow = new QHBoxLayout(mods);
    mrow->addStretch(1);
    auto* manage = new QPushButton(QStringLiteral("\u2699 Manage Modifiers"), mods);
    manage->setObjectName(QStringLiteral("ManageModifiersButton"));
    connect(manage, &QPushButton::clicked, this, [this] {
      const std::optional<Category> category = state_.selectedCategory;
      ProviderContainer& ref = ref_;
      // The page opened here gets the container and a copy of the category chosen at the click,
      // and nothing of this screen, so a later change of category does not reach it.
      nav_.push([&ref, category](Navigator& nav) -> QWidget* {
        return new InventoryManagementScreen(ref, nav, 2, category);
      });
    });
    mrow->addWidget(manage);
  }
  col->addWidget(item_form::flagRow(this, redraw(), mods, QStringLiteral("+"), QStringLiteral("#8e24aa"),
                                    &state_.hasModifiers, QStringLiteral("Modifiers"), QStringLiteral("Modifiers")));

  // 9. Recipe.
  col->addWidget(item_form::flagRow(this, redraw(), state_.hasRecipe ? buildRecipeSection() : nullptr,
                                    QStringLiteral("\u2615"), QStringLiteral("#c62828"), &state_.hasRecipe,
                                    QStringLiteral("Recipe"), QStringLiteral("Recipe")));

  // 10. Tags.
  col->addWidget(item_form::flagRow(this, redraw(), buildTagsSection(), QStringLiteral("#"), QStringLiteral("#1e88e5"),
                                    &state_.hasTags, QStringLiteral("Tags"), QStringLiteral("Tags")));

  // 11. Item offer.
  auto* offer = new QWidget;
  {
    auto* ocol = new QVBoxLayout(offer);
    ocol->setContentsMargins(0, 0, 0, 0);
    auto* e = field(QStringLiteral("e.g. 30"), state_.comparePrice, QStringLiteral("OfferField"), offer);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The percentage typed under "Offer Percentage" is held in state_.comparePrice, so look for
    // that name when following the offer into the save.
    connect(e, &QLineEdit::textEdited, this, [this](const QString& t) { state_.comparePrice = t; });
    ocol->addWidget(labelled(QStringLiteral("Offer Percentage (%)"), e, offer));
  }
  col->addWidget(item_form::flagRow(this, redraw(), offer, QStringLiteral("\u2605"), QStringLiteral("#f9a825"),
                                    &state_.hasItemOffer, QStringLiteral("Item Offer"), QStringLiteral("Offer")));
  return host;
}

QWidget* ManageItemScreen::buildExpiryConfig() {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("ExpiryBox"));
  box->setStyleSheet(QStringLiteral("QFrame#ExpiryBox{background:white;border-radius:8px;}"));
  auto* col = new QVBoxLayout(box);
  // Makes one row of a number and a unit, used for both shelf life and warning. The two pointers
  // lead into state_.expiry and stay valid as long as the screen does.
  auto countRow = [&](const QString& label, const QString& key, qint64* count, QString* unit) {
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(label, box);
    row->addWidget(l, 2);
    auto* edit = new QLineEdit(QString::number(*count), box);
    edit->setObjectName(key + QStringLiteral("Field"));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->end(false);
    connect(edit, &QLineEdit::textEdited, this, [this, count](const QString& t) {
      *count = readExpiryCount(t);
      // Each handler in this section ends with this call, since it carries the single values over
      // into the stored expiry configuration. A new expiry input has to do the same. No rebuild
      // follows here, as it would replace the field while digits are being typed.
      state_.syncExpiryConfig();
    });
    row->addWidget(edit, 3);
    auto* units = new QComboBox(box);
    units->setObjectName(key + QStringLiteral("Unit"));
    units->addItems(kExpiryUnits);
    units->setCurrentText(*unit);
    // activated is sent for a choice made by the user and not for setCurrentText() above, so
    // filling the box does not count as an edit.
    connect(units, &QComboBox::activated, this, [this, unit, units](int) {
      *unit = units->currentText();
      state_.syncExpiryConfig();
      // The rebuild replaces this very combo box, so it waits for the event loop and lets the box
      // finish its own signal first.
      QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    row->addWidget(units, 3);
    col->addLayout(row);
  };
  countRow(QStringLiteral("Shelf Life:"), QStringLiteral("ShelfLife"), &state_.expiry.shelfLife,
           &state_.expiry.shelfLifeUnit);
  countRow(QStringLiteral("Warning before:"), QStringLiteral("Warning"), &state_.expiry.warning,
           &state_.expiry.warningUnit);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Allow sale after expiry?"), box), 1);
  auto* allow = new FingerCheckBox(box);
  allow->setObjectName(QStringLiteral("AllowSaleSwitch"));
  allow->setChecked(state_.expiry.allowSaleAfterExpiry);
  // Connected after setChecked(), so that showing the stored value does not sync the configuration
  // or start a rebuild, which would otherwise repeat without end.
  connect(allow, &QCheckBox::toggled, this, [this](bool on) {
    state_.expiry.allowSaleAfterExpiry = on;
    state_.syncExpiryConfig();
    QTimer::singleShot(0, this, [this] { rebuild(); });
  });
  row->addWidget(allow);
  col->addLayout(row);
  return box;
}

QWidget* ManageItemScreen::buildRecipeSection() {
  // When each variant has its own recipe there is no single one to edit here, so a note sends the
  // user to the variants.
  if (state_.recipesPerVariant()) {
    auto* l = new QLabel(QStringLiteral("Edit variants to manage their recipes."));
    l->setObjectName(QStringLiteral("VariantRecipesNote"));
    l->setStyleSheet(QStringLiteral("color:#757575;"));
    return l;
  }
  std::optional<QString> start;
  if (!state_.variants.isEmpty()) {
    start = state_.variants.first().recipe;
    // "enabled" is a marker saying that a recipe exists and not a recipe itself, so the builder
    // starts empty instead of trying to read it.
    if (start == QStringLiteral("enabled")) start.reset();
  }
  return new RecipeBuilderWidget(ref_, start, [this](const std::optional<QString>& text) {
    // Checked at each change and not just at building, because first() must not be called on an
    // empty list and the variants may have changed since.
    if (state_.variants.isEmpty()) return;
    state_.variants.first().recipe = text;
  });
}

QWidget* ManageItemScreen::buildTagsSection() {
  auto* host = new QWidget;
  auto* col = new QVBoxLayout(host);
  col->setContentsMargins(0, 0, 0, 0);
  auto* edit = field(QStringLiteral("e.g. online, spicy, vegan"), state_.tags, QStringLiteral("TagsField"), host);
  // Typing changes the text alone. The chips below follow at the next rebuild, while a click on a
  // chip rewrites the text at once.
  connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) { state_.tags = t; });
  col->addWidget(labelled(QStringLiteral("Enter tags (comma separated)"), edit, host));
  const auto tags = ref_.read(tagsProvider).state();
  // The error is tested first, so it is shown even if an older list is still held. After it come
  // the list that has not arrived and the list with entries; an empty list adds nothing below the
  // field.
  if (tags.hasError()) {
    auto* e = new QLabel(QStringLiteral("Error: ") + tags.errorMessage(), host);
    e->setObjectName(QStringLiteral("TagsError"));
    col->addWidget(e);
  } else if (!tags.valueOrNull()) {
    col->addWidget(new QLabel(QStringLiteral("Loading…"), host));
  } else if (!tags.valueOrNull()->isEmpty()) {
    auto* chips = new QWidget(host);
    auto* flow = new FlowLayout(chips);
    // The ticks are worked out from the comma separated text, which is the single record of the
    // chosen tags. A tag typed by hand that matches a chip's name therefore shows as ticked.
    const QStringList chosen = selectedTags(state_.tags);
    for (const QVariantMap& row : *tags.valueOrNull()) {
      const QString name = row.value(QStringLiteral("name")).toString();
      auto* chip = new QPushButton(name, chips);
      chip->setObjectName(QStringLiteral("TagChip"));
      chip->setCheckable(true);
      chip->setChecked(chosen.contains(name));
      chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #bdbdbd;border-radius:14px;padding:4px 12px;background:white;}"
                                         "QPushButton:checked{background:#c8e6c9;border-color:#2e7d32;}"));
      // Made after setChecked(), so drawing the stored ticks does not toggle the tags again.
      connect(chip, &QPushButton::toggled, this, [this, name](bool on) {
        state_.tags = toggleTag(state_.tags, name, on);
        // The field has to show the new text, which takes a rebuild. It is delayed because it
        // replaces the chip that is still sending this signal.
        QTimer::singleShot(0, this, [this] { rebuild(); });
      });
      flow->addWidget(chip);
    }
    col->addWidget(chips);
  }
  return host;
}

QWidget* ManageItemScreen::buildVariantCard(const Product& product, int position) {
  QFrame* c = card(nullptr, QStringLiteral("VariantCard"));
  auto* col = new QVBoxLayout(c);
  auto* top = new QHBoxLayout;
  top->addWidget(redCircle(product.imageUrl, 44, c));
  // A variant without a name of its own is listed under the item's name.
  auto* name = new QLabel(product.name.isEmpty() ? state_.name : product.name, c);
  name->setObjectName(QStringLiteral("VariantName"));
  name->setStyleSheet(QStringLiteral("font-weight:bold;font-size:15px;"));
  top->addWidget(name, 1);
  col->addLayout(top);
  auto* figures = new QHBoxLayout;
  auto figure = [&](const QString& cap, const QString& value, const QString& key) {
    auto* f = new QVBoxLayout;
    f->addWidget(caption(cap, c));
    auto* v = new QLabel(value, c);
    v->setObjectName(key);
    v->setStyleSheet(QStringLiteral("font-weight:bold;"));
    f->addWidget(v);
    figures->addLayout(f, 1);
  };
  figure(QStringLiteral("Selling Price*"), moneyWhole(product.price), QStringLiteral("VariantPrice"));
  // The cost is optional: a dash means that none is known, while a cost of zero is shown as an
  // amount.
  figure(QStringLiteral("Cost Price"), product.costPrice ? moneyWhole(*product.costPrice) : QStringLiteral("-"),
         QStringLiteral("VariantCost"));
  figure(QStringLiteral("Stock Available"), QString::number(product.stockAvailable), QStringLiteral("VariantStock"));
  col->addLayout(figures);
  auto* icons = new QHBoxLayout;
  // Each pair is a sign and whether it is lit. Barcode and notes light up as soon as they hold a
  // value, the tax sign when its percentage is above 0.
  const QList<QPair<QString, bool>> status{
      {QStringLiteral("\u20B9"), false},
      {QStringLiteral("\u21C4"), product.autoUpdateStock},
      {QStringLiteral("\U0001F512"), false},
      {QStringLiteral("|||"), product.barcode.has_value()},
      {QStringLiteral("\u23F3"), product.trackExpiry},
      {QStringLiteral("%"), product.taxPercentage > 0},
      {QStringLiteral("\u270E"), product.internalNotes.has_value()},
      {QStringLiteral("+"), false},
  };
  for (const auto& [glyph, on] : status) {
    auto* l = new QLabel(glyph, c);
    l->setObjectName(on ? QStringLiteral("StatusOn") : QStringLiteral("StatusOff"));
    l->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(on ? QLatin1String(kDark) : QLatin1String("#bdbdbd")));
    icons->addWidget(l);
  }
  icons->addStretch(1);
  for (const QString& arrow : {QStringLiteral("\u25B2"), QStringLiteral("\u25BC")}) {
    auto* b = new QToolButton(c);
    b->setText(arrow);
    icons->addWidget(b);
  }
  col->addLayout(icons);
  auto* line = new QFrame(c);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color:#eeeeee;"));
  col->addWidget(line);
  auto* edit = new QPushButton(QStringLiteral("\u270E Edit Variant details"), c);
  edit->setObjectName(QStringLiteral("EditVariantButton"));
  edit->setFlat(true);
  // The handler holds copies of the product and its position. The reference given to this method
  // points into state_.variants, which may be changed or replaced before the click comes.
  connect(edit, &QPushButton::clicked, this, [this, product, position] { navigateToVariantEdit(product, position); });
  col->addWidget(edit);
  return c;
}

void ManageItemScreen::closeScreen() {
  // Pressing close twice, or closing while a save ends, must pop one page only; a second pop would
  // remove the page underneath.
  if (closed_) return;
  // Set before the pop, so anything the pop sets off, and any coroutine still waiting, already
  // finds the screen closed.
  closed_ = true;
  nav_.pop();
}

void ManageItemScreen::setSaving(bool saving) {
  state_.isSaving = saving;
  // The button is changed directly instead of by a rebuild, which leaves the body and the cursor
  // in its fields alone.
  if (auto* save = findChild<QPushButton*>(QStringLiteral("SaveButton"))) save->setEnabled(!saving);
}

QCoro::Task<void> ManageItemScreen::saveAll() {
  // Stops a second save from starting while the first is waiting, which could create the same
  // variants twice. The disabled button shows the same state, but this test is the one that holds
  // for other callers.
  if (state_.isSaving) co_return;
  QPointer<ManageItemScreen> self(this);
  // The navigator is kept apart from the screen because the success message has to outlive the
  // page that is being closed.
  QPointer<Navigator> nav(&nav_);
  setSaving(true);
  ProductsNotifier& products = ref_.read(productsProvider);
  // Takes the edited state together with the products as they were when the screen opened, so the
  // save has both sides at hand.
  const ItemSaveOutcome out = co_await saveItem(&products, state_, given_);
  // self must be tested first, since closed_ is a member and cannot be read once the screen is
  // destroyed. If the page was closed meanwhile, the outcome is dropped without a message.
  if (!self || closed_) co_return;
  using R = ItemSaveOutcome::Result;
  // Created variants and settled batches are kept, so trying again after a
  // failure sends each once.
  ItemEditorState after = out.state;
  // The returned state may still carry the flag set before the save; left on, it would block every
  // later try.
  after.isSaving = false;
  // Assigned in place, so the pointers that the fields hold into state_ remain valid.
  state_ = after;
  setSaving(false);
  switch (out.result) {
    case R::EmptyName:
      SnackBar::show(this, QStringLiteral("Item name cannot be empty"), SnackBar::Kind::Error, 4000);
      break;
    // As with an empty name or a taken barcode, the page stays open with its fields untouched, so
    // the user can correct the input and save again.
    case R::BadInput:
      SnackBar::show(this, out.error.value_or(QString()), SnackBar::Kind::Error, 4000);
      break;
    case R::BarcodeTaken:
      SnackBar::show(this, QStringLiteral("Barcode already assigned to another item."), SnackBar::Kind::Error, 4000);
      break;
    case R::Saved:
      SnackBar::show(nav, QStringLiteral("Item saved successfully!"), SnackBar::Kind::Success, 4000);
      closeScreen();
      // Leaves at once, as nothing of this screen should be used after it has been closed.
      co_return;
    case R::Failed:
      // One dialog per text, so several failed requests open several dialogs. The text can be
      // selected with the mouse for copying.
      for (const FilledText& text : out.debugTexts) {
        auto* dialog = new AppDialog(this, QStringLiteral("Debug Info (Please Screenshot)"));
        dialog->setObjectName(QStringLiteral("SaveDebugDialog"));
        auto* scroll = new QScrollArea(dialog);
        auto* l = new QLabel(shownText(text.pattern, text.args));
        l->setObjectName(QStringLiteral("DebugText"));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        scroll->setWidget(l);
        scroll->setWidgetResizable(true);
        scroll->setMinimumSize(360, 180);
        dialog->setBody(scroll);
        dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
        openAndWait(dialog);
      }
      SnackBar::show(this, out.error.value_or(QStringLiteral("Failed to save item edits")), SnackBar::Kind::Error, 4000);
      // Needed in this case because variants created before the failure are now in state_: the
      // title, the delete button and the cards have to show them.
      rebuild();
      break;
  }
}

QCoro::Task<void> ManageItemScreen::deleteItem() {
  QPointer<ManageItemScreen> self(this);
  QPointer<Navigator> nav(&nav_);
  // The question names what stands in the field at this moment; state_ serves if the field is not
  // found.
  const QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("ItemNameField"));
  // Named first: GCC 12 destroys the result of a ?: in a co_await's statement twice.
  const QString name = nameField ? nameField->text() : state_.name;
  const QString question = shownText(QStringLiteral("Are you sure you want to delete \"%1\" and all its variants?"), {name});
  const bool sure = co_await item_form::confirmDelete(this, QStringLiteral("Delete Item"), question,
                                                      QStringLiteral("DeleteItemDialog"));
  // The screen may have gone while the question was open, so this comes before anything is
  // deleted. A refusal ends here too, with nothing changed.
  if (!self || !sure) co_return;
  // Works on the variants now in state_, including those that an earlier, partly failed save has
  // created, and not on the list the screen was opened with.
  const ItemDeleteOutcome out = co_await deleteItemProducts(&ref_.read(productsProvider), state_.variants);
  if (!self || closed_) co_return;
  if (out.ok) {
    // Success is told on the navigator because this page closes next; a failure is told on the
    // page itself, which stays open for another try.
    SnackBar::show(nav, QStringLiteral("Item deleted successfully"), SnackBar::Kind::Success, 4000);
    closeScreen();
  } else {
    SnackBar::show(this, QStringLiteral("Failed to delete item: ") + out.lastError, SnackBar::Kind::Error, 4000);
  }
}

QCoro::Task<void> ManageItemScreen::pickImage() {
  QPointer<ManageItemScreen> self(this);
  std::optional<PickedImage> picked;
  try {
    picked = co_await ImagePicker::instance().pickImage(ImagePicker::Source::Gallery, this,
                                                        ImagePicker::kMaxFileBytes, 50);
  } catch (const std::exception& e) {
    // The picker reports a problem by throwing. Even here the screen may be gone already, in which
    // case the message is skipped.
    if (self) SnackBar::show(this, QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
    co_return;
  }
  // No picture means that the user backed out, which is no error: the old picture stays and
  // nothing is shown.
  if (!self || !picked) co_return;
  const std::optional<QString> url = jpegDataUrl(picked->bytes, 600);
  // The file was picked but could not be turned into a JPEG data URL; the previous picture is
  // kept.
  if (!url) {
    SnackBar::show(this, QStringLiteral("The picture could not be read"), SnackBar::Kind::Error, 4000);
    co_return;
  }
  // The picture is held as text in state_ until the item is saved. addNewVariant() passes it on to
  // new variants, which is why redCircle() has to accept a "data:" URL.
  state_.imageData = url;
  rebuild();
}

QCoro::Task<void> ManageItemScreen::scanBarcode() {
  co_await item_form::scanInto(nav_, this, &state_.barcode, redraw());
}

QCoro::Task<void> ManageItemScreen::showUnitSelection() {
  QPointer<ManageItemScreen> self(this);
  const std::optional<QString> unit = co_await item_pickers::pickSellMode(this);
  // An empty answer means that the picker was closed without a choice, so the unit stays as it
  // was. showCategorySelection() follows the same pattern.
  if (!self || !unit) co_return;
  state_.sellMode = *unit;
  rebuild();
}

QCoro::Task<void> ManageItemScreen::showCategorySelection() {
  QPointer<ManageItemScreen> self(this);
  const std::optional<Category> chosen = co_await item_pickers::pickCategory(ref_, this);
  if (!self || !chosen) co_return;
  state_.selectedCategory = chosen;
  rebuild();
}

void ManageItemScreen::applyVariantResult(int position, const QVariant& result) {
  const QVariantMap map = result.toMap();
  // A page left without an answer gives an empty map and so an empty action, which falls to the
  // last branch and returns without a rebuild.
  const QString action = map.value(QStringLiteral("action")).toString();
  if (action == QLatin1String("save")) {
    const Product p = map.value(QStringLiteral("product")).value<Product>();
    // A position of -1 stands for a new variant and appends. With three variants, saving at 1
    // replaces the second, and a position of 3 or more is ignored.
    if (position < 0) state_.variants.append(p);
    else if (position < state_.variants.size()) state_.variants[position] = p;
  } else if (action == QLatin1String("delete")) {
    // Deleting a variant that was never added arrives as -1 and removes nothing. After a real
    // removal the later variants move up by one, and the rebuild below gives their cards the new
    // positions.
    if (position >= 0 && position < state_.variants.size()) state_.variants.removeAt(position);
  } else {
    return;
  }
  rebuild();
}

QCoro::Task<void> ManageItemScreen::addNewVariant() {
  QPointer<ManageItemScreen> self(this);
  // This product is not in state_.variants yet. It is appended only if the editor answers with
  // "save", so leaving the editor adds no empty variant.
  Product placeholder;
  placeholder.id = -1;
  // The time in milliseconds is multiplied by 1000: 1700000000000 gives
  // "VAR-1700000000000000-variant".
  placeholder.sku = QStringLiteral("VAR-%1-variant").arg(Clock::instance().now().toMSecsSinceEpoch() * 1000);
  placeholder.name.clear();
  // A new variant starts with the item's category and picture, so that these need not be chosen a
  // second time.
  if (state_.selectedCategory) placeholder.categoryId = state_.selectedCategory->id;
  placeholder.imageUrl = state_.imageData.value_or(QString());
  // The last argument tells a new variant, true here, from an existing one, false in
  // navigateToVariantEdit(); the rest is taken from state_ at this moment.
  const VariantInputs in = variantInputsFor(state_, placeholder, true);
  // Built before the co_await: a lambda temporary with captures inside the
  // awaited expression is destroyed twice by this compiler.
  ScreenBuilder builder = [in, this](Navigator& nav) -> QWidget* { return new VariantEditScreen(ref_, nav, in); };
  const QVariant result = co_await nav_.pushForResult(std::move(builder));
  // The editor can stay open for a long time, and this screen may be destroyed under it, so the
  // result is applied only if the screen is still there.
  if (!self) co_return;
  applyVariantResult(-1, result);
}

QCoro::Task<void> ManageItemScreen::navigateToVariantEdit(Product product, int position) {
  // The product parameter is taken by value, which keeps a copy in the coroutine. A rebuild while
  // the editor is open may delete the card whose handler started this call, and a reference would
  // then point to nothing.
  QPointer<ManageItemScreen> self(this);
  const VariantInputs in = variantInputsFor(state_, product, false);
  ScreenBuilder builder = [in, this](Navigator& nav) -> QWidget* { return new VariantEditScreen(ref_, nav, in); };
  const QVariant result = co_await nav_.pushForResult(std::move(builder));
  if (!self) co_return;
  // The position is the one the card had when it was clicked; applyVariantResult() checks it
  // against the list as it is now.
  applyVariantResult(position, result);
}

}  // namespace tallimor
