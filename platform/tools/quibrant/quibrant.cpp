// Stand-in for the maker's feedback tool: the program starts it with "/Lan" and the interface
// language. It sends nothing: it hands the product's support page to xdg-open (one argument,
// no shell) and ends with xdg-open's status, so the program can say when the page did not open.
#include "platform/base/spawn.h"

namespace {

constexpr char kSupportPage[] = "https://www.quenlow.example/tovalin/faqs.php";

}  // namespace

int main() {
  const std::optional<int> status = SpawnAndWait({"xdg-open", kSupportPage});
  return status ? *status : 127;
}
