// Reporting someone's post and appealing the removal of one's own. `context` is the
// widget the flow starts from (the tile): once it has left the screen the flow stops.
// The forms without it start from the page context's overlay.
#pragma once

#include <string>
#include <utility>

#include "runtime/task.h"

class PageContext;
namespace Gtk {
class Widget;
}

namespace report {

struct ReportReason {
  const char* code;
  const char* label;
};
// In the order the sheet lists them; only "X999" asks for a note.
inline constexpr ReportReason kReportReasons[] = {
    {"C101", "骚扰、辱骂"},   {"C102", "垃圾广告、引流"}, {"C103", "诈骗"},
    {"C104", "色情、低俗"},   {"C105", "暴力、血腥"},     {"C106", "违法违规(赌博、毒品、枪支等)"},
    {"C107", "侵犯隐私"},     {"C108", "冒充他人或官方"}, {"C109", "未成年人不宜"},
    {"F401", "刷屏、重复发帖"}, {"F402", "蹭无关话题"},   {"F403", "恶意引战、人身攻击"},
    {"X999", "其他(要写说明)"},
};
inline constexpr const char* kNoteReason = "X999";

Task<void> reportForumPost(PageContext ctx, Gtk::Widget& context, std::string pid);
Task<void> appealForumPost(PageContext ctx, Gtk::Widget& context, std::string pid);
Task<void> reportForumPost(PageContext ctx, std::string pid);
Task<void> appealForumPost(PageContext ctx, std::string pid);

}  // namespace report
