#pragma once

// What the uninstaller's Yes/No question gave, read from MessageBoxW's
// result: only Yes removes and only No keeps. Anything else is a box that
// never asked (MessageBoxW gives 0 when it fails, Wine -1 when its window
// cannot be made, as without a display) and ends as a failure, never as a No.
enum confirmation_answer { answered_yes, answered_no, not_asked };

confirmation_answer read_confirmation(int box_result);
