// The window factory's entry for the calendar page, defined beside the
// page so the factory reaches no layer above it.
#include "public/windowFactory.h"

#include "calendar/CalendarForm.h"

QWidget* WindowFactory::createCalendarPage(QWidget* parent)
{
    return new CalendarForm(parent);
}
