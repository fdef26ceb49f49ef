// Row 1 of both programs' screens: the title bar with the version and the
// maker's notice. The clock runs at its right end, the echo to the console
// listener stops, and the screen counts as up from here on.
#pragma once

void draw_title_bar();
