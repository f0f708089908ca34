// Kestrel's start: the application object (title "Tunewright") with Qt's own texts in Chinese,
// and the main window, the only window created at start; it opens maximised.
#include "main_form.h"
#include "util/application.h"

#include "app_icon.h"
#include "qt_translations.h"

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    kestrel::InstallQtTranslations(application);
    QApplication::setWindowIcon(kestrel::ProgramIcon());
    TMainForm MainForm;
    MainForm.showMaximized();
    return application.exec();
}
