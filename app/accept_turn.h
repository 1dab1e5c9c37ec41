// One turn of a screen procedure's loop.  Every screen procedure of the
// application runs the same head of loop: poll the keyboard break, clear the
// trapped keys and trap Ctrl-Esc and Ctrl-Enter, ACCEPT, then leave at once on
// Ctrl-Esc and treat Ctrl-Enter as completing the field under the cursor.
#ifndef TALDO_APP_ACCEPT_TURN_H_
#define TALDO_APP_ACCEPT_TURN_H_

namespace taldo::app {

enum class AcceptTurn {
  kLeave,     // Ctrl-Esc: the procedure returns
  kAgain,     // Ctrl-Enter was answered: run the next turn
  kFieldDone  // a field was completed: act on FIELDNUM and LASTKEY
};

// `own_ctrl_enter_field`: a field that acts on Ctrl-Enter itself (a table's
// point field takes it as Enter); 0 when every field completes with it.
AcceptTurn NextAcceptTurn(int own_ctrl_enter_field = 0);

}  // namespace taldo::app

#endif  // TALDO_APP_ACCEPT_TURN_H_
