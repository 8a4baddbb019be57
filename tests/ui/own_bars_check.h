#pragma once
// What the pages with own list bars share in their tests: the list of a loaded page scrolls with
// its own skinned bars in place of the system's, and each bar follows the view.

class TSkListView;

// The list (more rows than fit) shows its own vertical bar and no system bar; with `horizontal`
// its own horizontal bar shows once the columns no longer fit, else no bar across shows at all;
// `arrows` tells whether the bars have arrow buttons. Scrolling the view moves the bars along.
void ExpectOwnBarsFollowTheList(TSkListView* list, bool horizontal, bool arrows);
