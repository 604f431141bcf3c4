/*
 * Runs shell commands and quotes text for them; callers quote each variable part before joining it
 * into the command line.
 */
#include "tests/apoio/processo.hpp"


#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

namespace apoio {

std::string executar(const std::string& comando, int* status) {
  FILE* f = popen(comando.c_str(), "r");
  if (!f) throw std::runtime_error("popen falhou: " + comando);
  std::string saida;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) saida.append(buf, n);
  const int r = pclose(f);
  // An exit code of 3 is stored as 3, while a signal or a pclose failure gives -1.
  if (status) *status = (r != -1 && WIFEXITED(r)) ? WEXITSTATUS(r) : -1;
  return saida;
}

std::string aspas_shell(const std::string& texto) {
  std::string s = "'";
  for (char c : texto) {
    if (c == '\'')
      s += "'\\''";
    else
      s.push_back(c);
  }
  s += "'";
  return s;
}

}  // namespace apoio
