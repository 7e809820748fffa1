#include "DialogCloser.h"

#include "win/ControlMessages.h"
#include "win/DialogTemplate.h"
#include "win/Messages.h"
#include "win/Responder.h"

#include <utility>

void DialogCloser::addTo(win::HostHooks& hooks)
{
    hooks.modalStarted = [before = std::move(hooks.modalStarted), this](win::WindowHandle dialog) {
        if (before) before(dialog);
        dialogStarted(dialog);
    };
}

void DialogCloser::dialogStarted(win::WindowHandle dialog)
{
    if (win::dialogTemplateId(dialog) == ProgressDialogTemplate) return;
    m_console.dialogClosed(win::getWindowText(dialog));
    // Posted, not sent: the dialog's loop handles it first, as it would the
    // Esc key, and the dialog ends from inside its own loop. Esc presses the
    // Cancel button, so the command carries the button as well; it is sent
    // even when the button is disabled, since nobody else can end the dialog.
    const win::WindowHandle cancel = win::getDlgItem(dialog, win::IdCancel);
    win::postMessage(dialog, win::WmCommand, win::makeWParam(win::IdCancel, win::BnClicked),
                     static_cast<win::LParam>(cancel));
}
