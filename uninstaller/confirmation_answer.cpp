/*
 * Maps a message box result to an answer, with not_asked as the fallback.
 */
#include "confirmation_answer.h"

#include <windows.h>

confirmation_answer read_confirmation(int box_result)
{
    if (box_result == IDYES)
        return answered_yes;
    if (box_result == IDNO)
        return answered_no;
    return not_asked;
}
