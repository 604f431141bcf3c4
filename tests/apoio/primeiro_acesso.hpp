// Apoio dos testes que põem vários quelta-console para trabalhar como o administrador: a troca
// da senha do primeiro acesso feita antes por um console só.
//
//   apoio::trocar_senha_inicial(ambiente, CONSOLE.string(), "Inicial#2026", "Outra#2026");
#pragma once

#include <string>

namespace apoio {

// Resolve o primeiro acesso do administrador por um quelta-console (entra com a senha inicial e a
// troca pela nova), para testes em que outros processos entram como admin depois: a ponte não
// aceita outra operação antes dessa troca. `prefixo` vem antes do console na linha de comando
// (as variáveis de ambiente). Falha o teste quando o console não responde ok às duas chamadas.
void trocar_senha_inicial(const std::string& prefixo, const std::string& console, const std::string& inicial,
                          const std::string& nova);

}  // namespace apoio
