// Kestrel's start: the application object and the main window.
#include "binding/quiver2_component.h"
#include "util/application.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QLabel>
#include <QMainWindow>

namespace {

// Stands in for the main window until it is built: loads the engine, keeps the settings file.
class PlaceholderWindow : public QMainWindow {
public:
    PlaceholderWindow()
    {
        setWindowTitle(QString::fromUtf8(kApplicationTitle));
        resize(640, 480);
        setCentralWidget(new QLabel(QStringLiteral(" Kestrel v1.01"), this));
        engine_ = new TQuiver2(this);
        engine_->SetDLLPath(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        try {
            engine_->LoadEngine();
        } catch (const std::exception &error) {
            TApplication::ShowException(error);
        }
        engine_->SetAutoPlay(false);
        QPoint position = pos();
        if (KestrelSettings().ReadSettings(position))
            move(position);
    }

    ~PlaceholderWindow() override
    {
        try {
            engine_->UnloadEngine();
        } catch (const std::exception &error) {
            TApplication::ShowException(error);
        }
        try {
            KestrelSettings().WriteSettings(pos());
        } catch (const std::exception &error) {
            TApplication::ShowException(error);
        }
    }

private:
    TQuiver2 *engine_ = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    PlaceholderWindow window;
    window.show();
    return application.exec();
}
