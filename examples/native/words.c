/* A native module with one builtin: {Words.split "to be"#' or' ?Atoms} gives [to be 'or'].
 *
 *   cc -shared -fPIC -I "$QXHOME/include" words.c -o words.so */

#include <qx.h>
#include <stdlib.h>
#include <string.h>

/* Splits the text in place. The list is built from its end, so the words are taken from the right. */
static TermWord wordsOf(char* text, int length) {
  TermWord words = QX_nil();
  for (int index = length - 1; index >= 0; --index) {
    if (text[index] == ' ') {
      text[index] = '\0';
    } else if (index == 0 || text[index - 1] == ' ') {
      words = QX_cons(QX_atom(text + index), words);
    }
  }
  return words;
}

static BuiltinStatus split(TermWord* x, const int* locations) {
  const TermWord input = *QX_argument(x, locations, 0);
  TermWord unbound;
  if (!QX_isVirtualString(input, &unbound)) {
    /* After a wait the builtin is called again from the start. */
    return unbound ? QX_suspendOnInternal(unbound) : QX_typeError(0, "VirtualString");
  }

  /* The text belongs to the emulator, so it is copied before it is changed. */
  char* text = strdup(QX_virtualStringToC(input, NULL));
  if (!text) return QX_raiseErrorC("words", 1, QX_atom("outOfMemory"));
  *QX_argument(x, locations, 1) = wordsOf(text, (int)strlen(text));
  free(text);
  return StatusProceed;
}

const char qx_module_name[] = "Words";

const BuiltinDescriptor* qx_init_module(const char* name, int sited) {
  static const BuiltinDescriptor table[] = {
      {"split", 1, 1, split},
      {NULL, 0, 0, NULL},
  };
  return table;
}
