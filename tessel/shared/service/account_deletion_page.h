// The account pages' legal sheet: the user agreement and the privacy policy, offered by
// the profile tab, the settings page and the About page.
#pragma once

namespace Gtk {
class Widget;
}

namespace account_deletion_page {
// Opens the sheet over `context`'s page and returns at once; a row closes the sheet, then
// opens its text from `context`.
void showLegalSheet(Gtk::Widget& context);
}  // namespace account_deletion_page
