/*
 * Asks the user for a day or a time of day in a dialog and returns the answer from a coroutine.
 * askDate and askTime each build a picker and a confirm button, let pickerDialog frame them, and
 * pass the result to the host along with the dialog. The confirm button closes that result with a
 * value, while 取消 closes the dialog without one. Calendar fields are in the machine's local time
 * zone, and local and at convert between them and WallTime.
 */
#include "shared/kit/date_time_dialog.h"

#include <glib.h>
#include <gtkmm.h>
#include <langinfo.h>

#include "runtime/num_format.h"
#include "runtime/overlay.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace date_time_dialog {

namespace {

using namespace page_kit;
using kit_bits::text;

struct Local {
  Day day;
  int hour = 0, minute = 0;
};

Local local(kv_clock::WallTime t) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  // Whole seconds are enough here, since only fields down to the minute are read. The conversion
  // creates a second GDateTime, so both are released.
  GDateTime* utc = g_date_time_new_from_unix_utc(us / 1000000);
  GDateTime* dt = g_date_time_to_local(utc);
  Local out{{g_date_time_get_year(dt), g_date_time_get_month(dt), g_date_time_get_day_of_month(dt)},
            g_date_time_get_hour(dt), g_date_time_get_minute(dt)};
  g_date_time_unref(dt);
  g_date_time_unref(utc);
  return out;
}

// Packs a day into one integer that sorts as the calendar does: year 2031, month 3, day 5 gives
// 20310305. It serves comparison only, as differences are not day counts.
int number(const Day& d) { return d.year * 10000 + d.month * 100 + d.day; }

// The weekday GtkCalendar puts first, found the way it finds it (the locale's first
// weekday): our own weekday row has to stand over the right columns.
int weekStart() {
  // For _NL_TIME_WEEK_1STDAY glibc returns a number in place of the pointer, so it is read through
  // the union and must not be dereferenced as text.
  union {
    unsigned int word;
    char* string;
  } info;
  info.string = nl_langinfo(_NL_TIME_FIRST_WEEKDAY);
  const int firstWeekday = info.string[0];
  info.string = nl_langinfo(_NL_TIME_WEEK_1STDAY);
  const int weekFirstDay = info.word == 19971201 ? 1 : 0;  // a Monday origin, else Sunday
  // The result counts from Sunday as 0. A Sunday origin with first weekday 2 and a Monday origin
  // with first weekday 1 both give 1, Monday.
  return (weekFirstDay + firstWeekday - 1) % 7;
}

// The calendar's month heading and weekday names in Chinese whatever locale the machine
// has (GtkCalendar takes them from the C library, English without a Chinese locale): the
// calendar's own are hidden, ours stand over it, and the arrows turn its month.
Gtk::Box* chineseCalendar(Gtk::Calendar& calendar) {
  calendar.set_display_options(Gtk::CalendarDisplayOptions(0));
  auto* month = text("", 15, KvRole::ink, 600);
  month->set_hexpand(true);
  month->set_xalign(0.5);
  month->get_style_context()->add_class("kv-calendar-month");
  auto shown = [&calendar, month] {
    guint y = 0, m = 0, d = 0;
    calendar.get_date(y, m, d);
    // GtkCalendar counts months from 0, hence the added 1.
    month->set_text(std::to_string(y) + "年" + std::to_string(m + 1) + "月");
  };
  auto turn = [&calendar](int by) {
    guint y = 0, m = 0, d = 0;
    calendar.get_date(y, m, d);
    // Counting in months carries over the year by itself: January 2031 less one is 24371, which
    // splits into year 2030 and index 11, December.
    int index = static_cast<int>(y) * 12 + static_cast<int>(m) + by;
    calendar.select_month(static_cast<guint>(index % 12), static_cast<guint>(index / 12));
  };
  auto* prev = Gtk::make_managed<KvIconButton>("chevron_left", [turn] { turn(-1); }, KvIconButtonOpts{.tooltip = "上个月"});
  prev->get_style_context()->add_class("kv-calendar-prev");
  auto* next = Gtk::make_managed<KvIconButton>("chevron_right", [turn] { turn(1); }, KvIconButtonOpts{.tooltip = "下个月"});
  next->get_style_context()->add_class("kv-calendar-next");
  auto* head = row(4);
  head->pack_start(*prev, false, false);
  head->pack_start(*month, true, true);
  head->pack_start(*next, false, false);
  static const char* const kDays[] = {"日", "一", "二", "三", "四", "五", "六"};
  auto* names = row(0);
  // Equal widths keep the seven names over the calendar's seven columns.
  names->set_homogeneous(true);
  names->get_style_context()->add_class("kv-calendar-days");
  for (int i = 0; i < 7; ++i) names->pack_start(*text(kDays[(weekStart() + i) % 7], 12, KvRole::secondary), true, true);
  calendar.signal_month_changed().connect(shown);
  // The signal reports only later changes, so the heading is filled once by hand.
  shown();
  auto* box = column(6);
  box->pack_start(*head, false, false);
  box->pack_start(*names, false, false);
  box->pack_start(calendar, false, false);
  return box;
}

// The help text over the picker, then 取消 and 确定.
Gtk::Box* pickerDialog(const std::string& help, Gtk::Widget& picker, Gtk::Button* ok, const std::string& cls) {
  // The confirm button comes from the caller because its action depends on the picker; only 取消 is
  // made here.
  auto* box = column(10);
  box->pack_start(*text(help, 16, KvRole::ink, 600), false, false);
  box->pack_start(picker, false, false);
  auto* cancel = kvButton("取消", "text", [box] { overlay::Host::close(*box); });
  auto* buttons = row(8);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*ok, false, false);
  box->pack_start(*buttons, false, false);
  padded(*box, 20, 16);
  box->get_style_context()->add_class(cls);
  box->show_all();
  return box;
}

}  // namespace

Day dayOf(kv_clock::WallTime t) { return local(t).day; }

kv_clock::WallTime at(const Day& d, int hour, int minute) {
  // The fields must form a real local date and time, as GLib returns null for a day such as 31
  // April. The seconds are then counted from WallTime's epoch.
  GDateTime* dt = g_date_time_new_local(d.year, d.month, d.day, hour, minute, 0);
  const int64_t s = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  return kv_clock::WallTime{} + std::chrono::seconds(s);
}

Task<std::optional<Day>> askDate(overlay::Host& host, kv_clock::WallTime first, kv_clock::WallTime last,
                                 kv_clock::WallTime initial, Opts o) {
  // Both limits are reduced to local days and are inclusive, so the time of day in `first` and
  // `last` has no effect.
  const int from = number(dayOf(first)), to = number(dayOf(last));
  const Day start = dayOf(initial);
  Returns<Day> result;
  auto* calendar = make<Gtk::Calendar>();
  // The month is set before the day because select_day applies to the month on show, and the
  // calendar opens on the current one.
  calendar->select_month(static_cast<guint>(start.month - 1), static_cast<guint>(start.year));
  calendar->select_day(static_cast<guint>(start.day));
  auto picked = [calendar] {
    guint y = 0, m = 0, d = 0;
    calendar->get_date(y, m, d);
    return Day{static_cast<int>(y), static_cast<int>(m) + 1, static_cast<int>(d)};
  };
  auto* ok = kvButton("确定", "filled", [picked, result] { result.close(picked()); });
  // A day outside the limits can still be selected; it only disables the confirm button.
  auto inRange = [picked, ok, from, to] {
    const int n = number(picked());
    ok->set_sensitive(n >= from && n <= to);
  };
  calendar->signal_day_selected().connect(inRange);
  // Turning the month changes the picked date even when the day number stays, so the range is
  // checked on this signal too, and once directly for the initial day.
  calendar->signal_month_changed().connect(inRange);
  inRange();
  auto asking = host.showDialog(pickerDialog(o.help, *chineseCalendar(*calendar), ok, o.cls + "-date-picker"), result);
  co_return co_await std::move(asking);
}

Task<std::optional<int>> askTime(overlay::Host& host, kv_clock::WallTime initial, Opts o) {
  const Local start = local(initial);
  Returns<int> result;
  // The last argument, a page size of 0, keeps the top value reachable, since GTK limits the value
  // to upper minus page size. Page steps move the minutes by 5.
  auto* hour = make<Gtk::SpinButton>(Gtk::Adjustment::create(start.hour, 0, 23, 1, 1, 0));
  auto* minute = make<Gtk::SpinButton>(Gtk::Adjustment::create(start.minute, 0, 59, 1, 5, 0));
  for (auto* s : {hour, minute}) {
    // Stepping past 23 or 59 returns to 0; the two fields are independent, so minutes do not carry
    // into the hour.
    s->set_wrap(true);
    s->set_numeric(true);
    // Clock digits: "08", "05".
    s->signal_output().connect(
        [s] {
          // Returning true tells GTK that the text is already set. The handler is connected ahead
          // of the default one, whose plain formatting would otherwise drop the leading zero.
          s->set_text(num_format::twoDigits(s->get_value_as_int()));
          return true;
        },
        false);
  }
  hour->get_style_context()->add_class(o.cls + "-hour");
  minute->get_style_context()->add_class(o.cls + "-minute");
  auto* spins = row(6);
  spins->pack_start(*hour, false, false);
  spins->pack_start(*text(":", 18, KvRole::ink, 600), false, false);
  spins->pack_start(*minute, false, false);
  auto* ok = kvButton("确定", "filled", [hour, minute, result] {
    // The button takes no focus, so a field still being typed in has not taken its text.
    hour->update();
    minute->update();
    // The answer is minutes since midnight, from 0 to 1439: 08:05 gives 485.
    result.close(hour->get_value_as_int() * 60 + minute->get_value_as_int());
  });
  auto asking = host.showDialog(pickerDialog(o.help, *spins, ok, o.cls + "-time-picker"), result);
  co_return co_await std::move(asking);
}

}  // namespace date_time_dialog
