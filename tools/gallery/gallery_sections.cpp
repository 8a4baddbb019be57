/*
 * Holds the table that the gallery form walks from top to bottom, so the order of its rows is the
 * order on the page. Each row pairs a name with the function that builds the controls.
 */
#include "tools/gallery/gallery_sections.h"

const std::vector<TGallerySection>& GallerySections() {
  // Skinned controls add their sections here, after the pictures they are made of.
  static const std::vector<TGallerySection> sections = {
      {"Skin pictures", BuildSkinPictureSections, true},
      {"Labels", BuildLabelSection},
      {"Progress bar", BuildProgressBarSection},
      {"Page container", BuildPageNoteSection},
      {"Image note", BuildImageNoteSection},
      {"Label note", BuildLabelNoteSection},
      {"Skinned scroll bar", BuildScrollBarSection},
      {"Skinned scroll box", BuildScrollBoxSection},
      {"Skinned list view", BuildListViewSection},
      {"List view with own scroll bars", BuildListViewBarsSection},
      {"List view cell editors", BuildListViewEditorSection},
      {"Skinned popup menu", BuildMenuSection},
      {"Skinned hint", BuildHintSection},
      {"HTML label", BuildHtmlLabelSection},
      {"Image button", BuildImageButtonSection},
      {"Three-slice image button", BuildImageButtonExSection},
      {"Image panel and fold panel", BuildFoldPanelSection},
      {"Skinned combo box", BuildComboBoxSection},
      {"Busy indicator", BuildBusyIndicatorSection},
      {"Mask layer", BuildMaskLayerSection},
  };
  return sections;
}
