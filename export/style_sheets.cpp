/*
 * Builds the CSS text of the exported pages by appending rules to one string, and each function
 * returns the finished sheet. The table and detail sheets start with the same reset and heading
 * rules, then add their own, with the kind argument choosing the values that differ. The bubble
 * sheet shares neither of those constants and runs its rules together without line ends. Rule and
 * Bubble write no separator themselves, so each caller decides what stands between rules. Nothing
 * is kept between calls: the same argument gives the same text.
 */
#include "export/style_sheets.h"

#include <string_view>

namespace {

constexpr std::string_view kCrLf = "\r\n";

constexpr std::string_view kResetRule =
    "html,body,div,span,h1,h2,h3,h4,dl,dd,ul {margin:0; padding:0; border:0; outline:0; font-size:100%; "
    "vertical-align:baseline; background:transparent;}";
// Two rules with a line end between them but none after the second, so the caller appends kCrLf
// before the next rule.
constexpr std::string_view kHeadRules =
    "h1.head {display: block; background: #686868; width: 100%; min-width: 360px; height: 38px; border-bottom: 1px "
    "#b3b3b3 solid;}\r\n"
    "h1.head span {font-weight: normal; color: #fff; font-size: 16px; line-height: 42px; padding-left: 15px;}";

// Neither argument is checked or escaped: both go into the sheet as given, so the declarations
// must bring their own semicolons.
std::string Rule(std::string_view selector, std::string_view declarations) {
  std::string rule(selector);
  rule += " {";
  rule += declarations;
  rule += "}";
  return rule;
}

// One speech bubble: a rounded box of one colour.
std::string Bubble(std::string_view selector, std::string_view colour, std::string_view width,
                   std::string_view left) {
  // A std::string copy, because operator+ does not join a literal to a string_view.
  const std::string c(colour);
  // The width excludes the padding set below: 200px plus 10px on each side draws a box 220px wide.
  std::string d = "background:" + c + ";word-break:break-all;width:" + std::string(width) + ";";
  // An empty left writes no declaration, so the bubble stays at its normal place. Otherwise the
  // offset works only together with position:relative on the next line.
  if (!left.empty()) d += "left:" + std::string(left) + ";";
  d += "position:relative;padding:10px;margin:1em 0 3em;";
  // Both ends of each gradient have the same colour, so the bubble looks flat. A browser drops the
  // background forms it does not know and keeps the last one it does, so the plain colour stays
  // first as the fallback and the unprefixed gradient last.
  d += "background:-webkit-gradient(linear, 0 0, 0 100%, from(" + c + "), to(" + c + "));";
  d += "background:-moz-linear-gradient(" + c + ", " + c + ");";
  d += "background:-o-linear-gradient(" + c + ", " + c + ");";
  d += "background:linear-gradient(" + c + ", " + c + ");";
  d += "-webkit-border-radius:10px;-moz-border-radius:10px;border-radius:10px;behavior:url(media/pie.htc);";
  return Rule(selector, d);
}

}  // namespace

std::string TableStyleSheet(TTableStyle kind) {
  // Dense cells use a line height of 18px instead of 40px: a text wrapped to two lines takes 36px
  // and still fits the 40px cell, where the other tables would grow to 80px.
  const bool dense = kind == TTableStyle::CalendarEvents || kind == TTableStyle::Reminders;
  std::string s(kResetRule);
  s += kCrLf;
  s += Rule("body",
            "font-size: 14px; line-height:1.4; color: #000; font-family: Helvetica, sans-serif; background: #f8f8f8;");
  s += kCrLf;
  s += kHeadRules;
  s += kCrLf;
  s += Rule(".content",
            "position: relative; margin: 0 auto; width: 100%; min-width: 360px; padding-top: 10px; background: #fff;");
  s += kCrLf;
  s += Rule(".content table",
            "width: 100%; min-width: 360px; background: #f8f8f8; border-spacing: 0; word-wrap:break-word; "
            "word-break:break-word;");
  s += kCrLf;
  s += Rule(".content table thead", "font-weight: bold; font-size: 13px; background: #fff;");
  s += kCrLf;
  s += Rule(".content table td", std::string("padding: 0 15px; height: 40px; line-height: ") +
                                     (dense ? "18px" : "40px") +
                                     ";border-bottom: 1px #d0d0d0 solid; word-wrap:break-word; word-break:break-all;");
  s += kCrLf;
  // The classes come from TTableExportBase::AddRowElement, so renaming one here means renaming it
  // there. The first body row gets this grey.
  s += Rule(".content table tbody tr.odd", "background: #f8f8f8;");
  s += kCrLf;
  s += Rule(".content table tbody tr.even", "background: #fff;");
  // Only the cell width rules depend on the kind here. Each case puts its line end before its
  // rule, so the call log, which adds none, ends right after the even row rule.
  switch (kind) {
    case TTableStyle::CalendarEvents:
      s += kCrLf;
      s += ".content table tbody tr td {min-width: 100px; width: expression(this.width < 100 ? 100: true);";
      break;
    case TTableStyle::Reminders:
      s += kCrLf;
      s += ".content table tbody tr td {min-width: 150px; width: expression(this.width < 150 ? 150: true);";
      break;
    case TTableStyle::Bookmarks:
      s += kCrLf;
      s += Rule(".content table tbody tr td", "min-width: 300px;");
      break;
    case TTableStyle::CallLog:
      break;
  }
  return s;
}

std::string DetailStyleSheet(TDetailStyle kind) {
  // Contacts differ from notes only in the dt, dd, span and cite rules below: a heading margin,
  // breaks inside long words and a wider caption column.
  const bool contacts = kind == TDetailStyle::Contacts;
  std::string s(kResetRule);
  s += kCrLf;
  s += Rule("html", "height: 100%;");
  s += kCrLf;
  s += Rule("body",
            "font-size: 14px; line-height:1.4; color: #000; font-family: Helvetica, sans-serif; background: #fff; "
            "height: 100%;");
  s += kCrLf;
  s += kHeadRules;
  s += kCrLf;
  s += Rule(".content", "position: relative; margin: 0 auto; width: 100%; height: 95%; min-width: 360px; background: #fff;");
  s += kCrLf;
  s += Rule(".content .list",
            "float: left;width: 32%; height: 100%; background: #f8f8f8; border-right: 1px #d0d0d0 solid;");
  s += kCrLf;
  s += Rule(".content .list li", "list-style: none; height: 60px; line-height: 60px; border-bottom: 1px #d0d0d0 solid;");
  s += kCrLf;
  s += Rule(".content .list li span", "display: inline-block; vertical-align: middle; margin-left: 15px; font-weight: bold;");
  s += kCrLf;
  s += Rule(".content .list li:hover", "background: #d9eaf7;");
  s += kCrLf;
  // The second line end only leaves an empty line in the sheet, which CSS ignores.
  s += kCrLf;
  s += Rule(".content .detail", "width: 100%; float: none; background: #fff; list-style: none; font-weight: bold;");
  s += kCrLf;
  s += Rule(".content .detail dl", "padding: 3%;");
  s += kCrLf;
  s += Rule(".content .detail dl dt", contacts ? "font-size: 20px; text-indent: 100px; padding-bottom: 30px;margin-left: 30px;"
                                               : "font-size: 20px; text-indent: 100px; padding-bottom: 30px;");
  s += kCrLf;
  s += Rule(".content .detail dl dd",
            contacts ? "width: 100%; min-height: 30px; word-break:break-all; display: block; padding-top: 12px; font-size: 14px;"
                     : "width: 100%; min-height: 30px; display: block; padding-top: 12px; font-size: 14px;");
  s += kCrLf;
  // The caption floats in a column of fixed width, and the cite rule below starts the value 10px
  // to its right: 120px and 130px for contacts, 90px and 100px for notes. Change the two widths
  // together, or the values run into the captions.
  s += Rule(".content .detail dl dd span", contacts ? "width: 120px; float: left; text-align: right;"
                                                    : "width: 90px; float: left; text-align: right;");
  s += kCrLf;
  s += Rule(".content .detail dl dd cite",
            std::string("display: block; margin-left: ") + (contacts ? "130px" : "100px") +
                "; padding-bottom: 8px; font-style: normal; border-bottom: 1px #d8d8d8 solid;");
  return s;
}

std::string BubbleStyleSheet(bool print) {
  // Each colour serves two bubbles, a plain one and its wider "-map" form, so a change here keeps
  // the pair alike.
  constexpr std::string_view kGrey = "#E1E3E6", kGreen = "#98e46a", kBlue = "#90c6f4";
  constexpr std::string_view kContent = "width:400px; position:relative;z-index:1;";
  std::string s;
  s += Rule("body",
            "padding:0; margin:0; font:1em/1.4 Helvetica,Cambria, Georgia, sans-serif; color:#333; font-size:12px; "
            "background:#fff;");
  s += Rule(".date", "text-align:center;");
  s += Rule("#container", "width:500px; padding:0 0 50px; margin:0 auto;");
  s += Rule("h3", "font-size:14px; font-weight:bold; font-style:normal; text-align:left;color:#272727;");
  s += Bubble(".triangle-isosceles", kGrey, "200px", "");
  s += Rule(".content", kContent);
  // Green and blue bubbles are moved 170px to the right, while grey ones get no offset and stay at
  // the left.
  s += Bubble(".triangle-isosceles2", kGreen, "200px", "170px");
  s += Bubble(".triangle-isosceles3", kBlue, "200px", "170px");
  s += Rule("hr", "height:1px;border:0;border-bottom:1px dotted #cccccc;margin:0;");
  // The only rule that depends on print.
  s += Rule(".imgdic", print ? "left:170px; position:relative;display:none;" : "left:170px; position:relative;");
  s += Bubble(".triangle-isosceles-map", kGrey, "220px", "");
  s += Rule(".content", kContent);
  s += Bubble(".triangle-isosceles-map2", kGreen, "220px", "170px");
  s += Bubble(".triangle-isosceles-map3", kBlue, "220px", "170px");
  s += Rule("img", "border: 0;");
  return s;
}
