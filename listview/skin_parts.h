#pragma once
// The look of the skinned list view as three sub-objects: AllSkinItem (rows, cells and in-place
// editors), AllSkinGroup (group rows) and AllSkinHeader (the column header). Forms set their
// properties and pages copy them from one view to another. Most properties stand for values the
// view keeps itself (so its painters read one place); the rest live in the part. Setting a value
// refreshes the view as the value needs; each family of values (integers, colours, pictures) can
// also be reached by its property index, and an index a family does not know reads as 0 or null
// and is ignored when written.
#include <memory>
#include <string>

#include "controls/design_rect.h"
#include "listview/list_view_types.h"
#include "listview/lv_picture.h"

class TkLVSkinBase : public TPersistent {
 public:
  explicit TkLVSkinBase(TSkListView* view) : view_(view) {}
  TSkListView* View() const { return view_; }

 protected:
  // The view's full repaint, its invalidation, and whether it reads its form now.
  void Repaint() const;
  void Invalidate() const;
  bool Streaming() const;
  // Margins of a third of the first picture that has a width, when the design rect asks for
  // them; then the view is invalidated (not while it reads its form).
  void DesignRectChanged(TDesignRect& rect, TPicture* first, TPicture* second, TPicture* third) const;
  // A picture owned by the part: it invalidates the view when it changes.
  std::unique_ptr<TLVPicture> MakePicture() const { return std::make_unique<TLVPicture>(view_); }

  TSkListView* view_;
};

class TkLVSkinItem : public TkLVSkinBase {
 public:
  explicit TkLVSkinItem(TSkListView* view);
  ~TkLVSkinItem() override;

  // Indexes: integers 1000 EditHeight, 1001 TextOffset, 1002 ItemLeftOffset, 1003
  // ItemCheckBoxLeftOffset, 1004 StarMaxCount, 1005 ItemHeight, 1006 ItemDrawStep, 1007
  // LabelLineHeight; colours 2000 ItemGridColor .. 2015 ComboBoxItemColor; pictures 0
  // ComboBoxBtnNormalImage .. 14 ItemPic_UnCheckBox, 15 ItemPic_BgNormal2, 19 ButtonDisableImage.
  int GetInteger(int index) const;
  void SetInteger(int index, int value);
  TColor GetColor(int index) const;
  void SetColor(int index, TColor value);
  TLVPicture* GetPicture(int index) const;
  void SetPicture(int index, TPicture* value);

  int EditHeight() const { return GetInteger(1000); }
  void SetEditHeight(int v) { SetInteger(1000, v); }
  int TextOffset() const { return GetInteger(1001); }
  void SetTextOffset(int v) { SetInteger(1001, v); }
  int ItemLeftOffset() const { return GetInteger(1002); }
  void SetItemLeftOffset(int v) { SetInteger(1002, v); }
  int ItemCheckBoxLeftOffset() const { return GetInteger(1003); }
  void SetItemCheckBoxLeftOffset(int v) { SetInteger(1003, v); }
  int StarMaxCount() const { return GetInteger(1004); }
  void SetStarMaxCount(int v) { SetInteger(1004, v); }
  int ItemHeight() const { return GetInteger(1005); }
  void SetItemHeight(int v) { SetInteger(1005, v); }
  int ItemDrawStep() const { return GetInteger(1006); }
  void SetItemDrawStep(int v) { SetInteger(1006, v); }
  int LabelLineHeight() const { return GetInteger(1007); }
  void SetLabelLineHeight(int v) { SetInteger(1007, v); }

  TColor ItemGridColor() const { return GetColor(2000); }
  void SetItemGridColor(TColor c) { SetColor(2000, c); }
  TColor ComboBoxBorderColor() const { return GetColor(2001); }
  void SetComboBoxBorderColor(TColor c) { SetColor(2001, c); }
  TColor ProgressStartColor() const { return GetColor(2002); }
  void SetProgressStartColor(TColor c) { SetColor(2002, c); }
  TColor ProgressCenterColor() const { return GetColor(2003); }
  void SetProgressCenterColor(TColor c) { SetColor(2003, c); }
  TColor ProgressEndColor() const { return GetColor(2004); }
  void SetProgressEndColor(TColor c) { SetColor(2004, c); }
  TColor LabelHoverColor() const { return GetColor(2005); }
  void SetLabelHoverColor(TColor c) { SetColor(2005, c); }
  TColor EditBorderColor() const { return GetColor(2006); }
  void SetEditBorderColor(TColor c) { SetColor(2006, c); }
  TColor ProgressBorderColor() const { return GetColor(2007); }
  void SetProgressBorderColor(TColor c) { SetColor(2007, c); }
  TColor ItemDrawStepColor() const { return GetColor(2008); }
  void SetItemDrawStepColor(TColor c) { SetColor(2008, c); }
  // clDefault given means the default colour.
  TColor ItemHoverColor() const { return GetColor(2009); }
  void SetItemHoverColor(TColor c) { SetColor(2009, c); }
  TColor ItemSelectColor() const { return GetColor(2010); }
  void SetItemSelectColor(TColor c) { SetColor(2010, c); }
  TColor ComboBoxItemHotBgColor() const { return GetColor(2011); }
  void SetComboBoxItemHotBgColor(TColor c) { SetColor(2011, c); }
  TColor ComboBoxItemHotColor() const { return GetColor(2012); }
  void SetComboBoxItemHotColor(TColor c) { SetColor(2012, c); }
  TColor ComboBoxItemBgColor() const { return GetColor(2013); }
  void SetComboBoxItemBgColor(TColor c) { SetColor(2013, c); }
  TColor ComboBoxListFrameColor() const { return GetColor(2014); }
  void SetComboBoxListFrameColor(TColor c) { SetColor(2014, c); }
  TColor ComboBoxItemColor() const { return GetColor(2015); }
  void SetComboBoxItemColor(TColor c) { SetColor(2015, c); }
  TColor ButtonDisableColor() const { return button_disable_color_; }
  void SetButtonDisableColor(TColor c) { button_disable_color_ = c; }

  TLVPicture* ComboBoxBtnNormalImage() const { return GetPicture(0); }
  TLVPicture* ComboBoxBtnHoverImage() const { return GetPicture(1); }
  TLVPicture* ComboBoxBtnDownImage() const { return GetPicture(2); }
  TLVPicture* ItemPic_BgSelect() const { return GetPicture(3); }
  TLVPicture* ItemPic_BgNormal() const { return GetPicture(4); }
  TLVPicture* ItemPic_BgHover() const { return GetPicture(5); }
  TLVPicture* ButtonNormalImage() const { return GetPicture(6); }
  TLVPicture* ButtonHoverImage() const { return GetPicture(7); }
  TLVPicture* ButtonDownImage() const { return GetPicture(8); }
  TLVPicture* StarLight() const { return GetPicture(9); }
  TLVPicture* StarGray() const { return GetPicture(10); }
  TLVPicture* StarHalf() const { return GetPicture(11); }
  TLVPicture* ProgressImage() const { return GetPicture(12); }
  TLVPicture* ItemPic_CheckBox() const { return GetPicture(13); }
  TLVPicture* ItemPic_UnCheckBox() const { return GetPicture(14); }
  TLVPicture* ItemPic_BgNormal2() const { return GetPicture(15); }
  TLVPicture* ButtonDisableImage() const { return GetPicture(19); }

  bool IconCommentWordBreak() const { return icon_comment_word_break_; }
  void SetIconCommentWordBreak(bool on);
  const std::string& StarCaption() const;
  void SetStarCaption(const std::string& caption);
  // The font of label lines while LabelFontParent is off; any change of it ends LabelFontParent.
  TFont* LabelFont() { return &label_font_; }
  void SetLabelFont(TFont* font) { label_font_.Assign(font); }
  bool LabelFontParent() const { return label_font_parent_; }
  // True copies the view's Font into LabelFont (and stays True).
  void SetLabelFontParent(bool on);
  bool ButtonDownTextOffset() const { return button_down_text_offset_; }
  void SetButtonDownTextOffset(bool on) { button_down_text_offset_ = on; }
  // Nine-slice margins of the row pictures (setting copies them).
  TDesignRect* ItemPic_BgOption() { return &item_pic_bg_option_; }
  void SetItemPic_BgOption(TDesignRect* rect) { item_pic_bg_option_.Assign(rect); }
  // The area below the last row continues the row backgrounds.
  bool ItemPic_BgFillBlank() const { return item_pic_bg_fill_blank_; }
  void SetItemPic_BgFillBlank(bool on);
  // Highlighted rows next to each other share one edge pixel row.
  bool ItemPic_BgCrossMode() const { return item_pic_bg_cross_mode_; }
  void SetItemPic_BgCrossMode(bool on);
  bool LabelHoverUnderline() const;
  void SetLabelHoverUnderline(bool on);

 private:
  // A hover picture whose top and bottom rows match while its middle differs is drawn so that
  // neighbouring highlighted rows share an edge: cross mode goes on.
  void DetectCrossMode();

  int item_draw_step_ = 0;
  int label_line_height_ = 8;
  TColor item_draw_step_color_ = clBackground;
  TColor item_hover_color_ = 0xFFFF96;
  TColor item_select_color_ = 0xDAB5FF;
  TColor combo_box_item_hot_bg_color_ = clHighlight;
  TColor combo_box_item_hot_color_ = clHighlightText;
  TColor combo_box_item_bg_color_ = clWindow;
  TColor combo_box_list_frame_color_ = clWindowFrame;
  TColor combo_box_item_color_ = clDefault;
  TColor button_disable_color_ = clGrayText;
  std::unique_ptr<TLVPicture> item_pic_bg_normal2_;
  std::unique_ptr<TLVPicture> button_disable_image_;
  bool icon_comment_word_break_ = false;
  TFont label_font_;
  bool label_font_parent_ = true;
  bool copying_label_font_ = false;
  bool button_down_text_offset_ = true;
  TDesignRect item_pic_bg_option_;
  bool item_pic_bg_fill_blank_ = true;
  bool item_pic_bg_cross_mode_ = false;
};

class TkLVSkinGroup : public TkLVSkinBase {
 public:
  explicit TkLVSkinGroup(TSkListView* view);
  ~TkLVSkinGroup() override;

  // Indexes: integers 1000 GroupLeftOffSet, 1001 GroupCheckboxLeftOffset, 1002 GroupLineHeight,
  // 1003 GroupLineRightPer; colours 2000 GroupLineStartColor, 2001 GroupLineEndColor; pictures 0
  // GroupUpImage .. 5 GroupDownPressImage, 6 GroupPic_Bg, 7 GroupPic_BgHover, 8 GroupPic_BgSelect.
  int GetInteger(int index) const;
  void SetInteger(int index, int value);
  TColor GetColor(int index) const;
  void SetColor(int index, TColor value);
  TLVPicture* GetPicture(int index) const;
  void SetPicture(int index, TPicture* value);

  // A click on a group row toggles it.
  bool GroupClickExpand() const;
  void SetGroupClickExpand(bool on);
  // False: groups cannot be collapsed. Setting it opens every group.
  bool GroupCanExpand() const { return group_can_expand_; }
  void SetGroupCanExpand(bool on);
  int GroupLeftOffSet() const { return GetInteger(1000); }
  void SetGroupLeftOffSet(int v) { SetInteger(1000, v); }
  int GroupCheckboxLeftOffset() const { return GetInteger(1001); }
  void SetGroupCheckboxLeftOffset(int v) { SetInteger(1001, v); }
  // The separator line beside a group's caption: thickness, length in percent of the free
  // space, colours and whether they run as a vertical gradient.
  int GroupLineHeight() const { return GetInteger(1002); }
  void SetGroupLineHeight(int v) { SetInteger(1002, v); }
  int GroupLineRightPer() const { return GetInteger(1003); }
  void SetGroupLineRightPer(int v) { SetInteger(1003, v); }
  TColor GroupLineStartColor() const { return GetColor(2000); }
  void SetGroupLineStartColor(TColor c) { SetColor(2000, c); }
  TColor GroupLineEndColor() const { return GetColor(2001); }
  void SetGroupLineEndColor(TColor c) { SetColor(2001, c); }
  bool GroupLineColorVertical() const { return group_line_color_vertical_; }
  void SetGroupLineColorVertical(bool on);

  TLVPicture* GroupUpImage() const { return GetPicture(0); }
  TLVPicture* GroupUpHoverImage() const { return GetPicture(1); }
  TLVPicture* GroupUpPressImage() const { return GetPicture(2); }
  TLVPicture* GroupDownImage() const { return GetPicture(3); }
  TLVPicture* GroupDownHoverImage() const { return GetPicture(4); }
  TLVPicture* GroupDownPressImage() const { return GetPicture(5); }
  TLVPicture* GroupPic_Bg() const { return GetPicture(6); }
  TLVPicture* GroupPic_BgHover() const { return GetPicture(7); }
  TLVPicture* GroupPic_BgSelect() const { return GetPicture(8); }
  TDesignRect* GroupPic_BgOption() { return &group_pic_bg_option_; }
  void SetGroupPic_BgOption(TDesignRect* rect) { group_pic_bg_option_.Assign(rect); }
  TFont* GroupFont() const;
  void SetGroupFont(TFont* font);

 private:
  bool group_can_expand_ = true;
  int group_line_height_ = 2;
  int group_line_right_per_ = 100;
  TColor group_line_start_color_ = 0x181818;
  TColor group_line_end_color_ = 0xA0A0A0;
  bool group_line_color_vertical_ = true;
  std::unique_ptr<TLVPicture> group_pic_bg_hover_;
  std::unique_ptr<TLVPicture> group_pic_bg_select_;
  TDesignRect group_pic_bg_option_;
};

class TkLVSkinHeader : public TkLVSkinBase {
 public:
  explicit TkLVSkinHeader(TSkListView* view) : TkLVSkinBase(view) {}

  // Indexes: integers 1000 HeaderCheckboxLeftOffset, 1001 HeaderLeftOffSet; colours 2000
  // GradientColorStart, 2001 GradientColorStop, 2002 HeaderDividingColor; pictures 0
  // HeaderHoverImage .. 5 HeaderDividingPic.
  int GetInteger(int index) const;
  void SetInteger(int index, int value);
  TColor GetColor(int index) const;
  void SetColor(int index, TColor value);
  TLVPicture* GetPicture(int index) const;
  void SetPicture(int index, TPicture* value);

  // The height of the header window; 0 when it cannot be read.
  int HeaderHeight() const;
  // The own vertical scroll bar runs beside the header too.
  bool VertScrollBarCross() const { return vert_scroll_bar_cross_; }
  void SetVertScrollBarCross(bool on);
  TFont* HeaderFont() const;
  void SetHeaderFont(TFont* font);
  TColor GradientColorStart() const { return GetColor(2000); }
  void SetGradientColorStart(TColor c) { SetColor(2000, c); }
  TColor GradientColorStop() const { return GetColor(2001); }
  void SetGradientColorStop(TColor c) { SetColor(2001, c); }
  TColor HeaderDividingColor() const { return GetColor(2002); }
  void SetHeaderDividingColor(TColor c) { SetColor(2002, c); }
  TLVPicture* HeaderHoverImage() const { return GetPicture(0); }
  TLVPicture* HeaderPressImage() const { return GetPicture(1); }
  TLVPicture* HeaderBackGround() const { return GetPicture(2); }
  TLVPicture* HeaderChecked() const { return GetPicture(3); }
  TLVPicture* HeaderUnChecked() const { return GetPicture(4); }
  TLVPicture* HeaderDividingPic() const { return GetPicture(5); }
  int HeaderCheckboxLeftOffset() const { return GetInteger(1000); }
  void SetHeaderCheckboxLeftOffset(int v) { SetInteger(1000, v); }
  int HeaderLeftOffSet() const { return GetInteger(1001); }
  void SetHeaderLeftOffSet(int v) { SetInteger(1001, v); }

  // Places the header across the view's client width (lower by 2 while the view has no row).
  void ReplaceHeader();

 private:
  bool vert_scroll_bar_cross_ = false;
  int header_left_offset_ = 0;
};
