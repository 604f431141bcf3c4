/*
 * Refuses an empty command before any process starts, hands the rest to the native runner, and
 * replaces the error text with a sentence naming the program and the limit when the deadline
 * expires.
 */
#include "plataforma/processo_nativo.hpp"

namespace quelta::plataforma {

ResultadoComando executar_comando(const std::vector<std::string>& argumentos,
                                  std::chrono::milliseconds prazo) {
  ResultadoComando r;
  if (argumentos.empty() || argumentos[0].empty()) {
    r.erro = "Nenhum comando informado.";
    return r;
  }
  bool estourou = false;
  r = detail::rodar_nativo(argumentos, prazo, estourou);
  if (estourou) {
    r.codigo = -1;
    const auto ms = prazo.count();
    // A limit of 15000 ms reads "15 segundos.", while 1500 ms stays "1500 ms.".
    r.erro = "O comando " + argumentos[0] + " não terminou em " +
             (ms % 1000 == 0 ? std::to_string(ms / 1000) + " segundos." : std::to_string(ms) + " ms.");
  }
  return r;
}

ExecutorComando executor_padrao() {
  return [](const std::vector<std::string>& argumentos) { return executar_comando(argumentos); };
}

}  // namespace quelta::plataforma
