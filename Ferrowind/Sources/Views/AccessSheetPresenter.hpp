#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

namespace ferrowind {

class AccessSheet;
class AppModel;

/// Shows the access sheet on the window while the model holds an access request. Continue and Cancel
/// answer through the model's properties; once the sheet has left the screen (however it was closed), the
/// confirmed access is asked for, or the pending confirmation is dropped. The request going away closes it.
class AccessSheetPresenter final : public QObject {
    Q_OBJECT
public:
    AccessSheetPresenter(AppModel& model, QWidget& window, QObject* parent = nullptr);
    ~AccessSheetPresenter() override;

    AccessSheet* sheet() const;

private:
    void refresh();
    void dismissed();

    AppModel& model_;
    QWidget& window_;
    QPointer<AccessSheet> sheet_;
};

}  // namespace ferrowind
