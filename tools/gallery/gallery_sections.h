#pragma once
// The sections of the gallery, in the order they are shown. A section is one function that makes
// its controls and hands them to the layout; a control joins the gallery with one function here
// and one line in the table (gallery_sections.cpp).
#include <string>
#include <vector>

#include "tools/gallery/gallery_layout.h"

class TSkScrollBarImages;

struct TGallerySection {
  std::string name;  // what --section picks it by (a part of the name is enough)
  void (*build)(TGalleryLayout& layout);
  // The builder makes several sections and asks the layout which of them are wanted.
  bool nested = false;
};

const std::vector<TGallerySection>& GallerySections();

// The skin pictures of the manifest beside the program: one section per form, named after the
// form, with each picture in each state and the nine-slice pictures again at the size their form
// draws them.
void BuildSkinPictureSections(TGalleryLayout& layout);

// The skinned label in its alignments, layouts, wrapping, ellipses, accelerators, inner margins,
// backgrounds and the disabled state; and the transparent label over a picture.
void BuildLabelSection(TGalleryLayout& layout);
// The progress bar of the start page at several positions.
void BuildProgressBarSection(TGalleryLayout& layout);
// Page containers of three pages, each showing another page, and after a page was removed.
void BuildPageNoteSection(TGalleryLayout& layout);
// Image notes of the forms, each picture chosen by its index.
void BuildImageNoteSection(TGalleryLayout& layout);
// A label note showing each of its texts, chosen by index and by name.
void BuildLabelNoteSection(TGalleryLayout& layout);
// The skinned scroll bar in every state, from each skin the forms give it and without pictures.
void BuildScrollBarSection(TGalleryLayout& layout);
// The skinned scroll box with its bars, scrolled and with content that fits.
void BuildScrollBoxSection(TGalleryLayout& layout);
// The skinned list view with the results page's skin in its row states, and each cell kind.
void BuildListViewSection(TGalleryLayout& layout);
// The skinned list view with its own skinned scroll bars and its frame, scrolled both ways, with the
// vertical bar beside the header, and with rows that fit.
void BuildListViewBarsSection(TGalleryLayout& layout);
// The list view's in-place editors open: an edit cell and a combo-box cell with its list down.
void BuildListViewEditorSection(TGalleryLayout& layout);
// The skinned popup menu open: at rest, with a hot item and with a submenu, in the options
// menu's colours and in the class defaults; and a button that opens it.
void BuildMenuSection(TGalleryLayout& layout);
// The skinned hint in each placement, without a title and without a background picture; and a
// control with a real hint.
void BuildHintSection(TGalleryLayout& layout);
// The HTML label: the forms' link lines (plain and disabled), escaped outside text, and
// the renderer's tags, lists, paragraphs, pictures and layouts.
void BuildHtmlLabelSection(TGalleryLayout& layout);
// The image button with the skins of its forms in each state, and live ones to try.
void BuildImageButtonSection(TGalleryLayout& layout);
// The three-slice button in each state, with its check box and icon.
void BuildImageButtonExSection(TGalleryLayout& layout);
// An image panel with its items, and fold panels that open and fold by their headers.
void BuildFoldPanelSection(TGalleryLayout& layout);
// The skinned combo boxes of the forms in their states, and live ones that drop down.
void BuildComboBoxSection(TGalleryLayout& layout);
// The busy indicator at several angles and turning, on a paint box and on an image button.
void BuildBusyIndicatorSection(TGalleryLayout& layout);
// The mask layer over small forms: the main window's veil, grey, blurred and sharpened.
void BuildMaskLayerSection(TGalleryLayout& layout);
