// Apoio dos testes que põem vários quelta-console (estações) para trabalhar como o
// administrador no mesmo arquivo: a troca da senha do primeiro acesso feita antes por um console
// só, e as estações rodando ao mesmo tempo, cada uma com as suas chamadas.
//
//   apoio::trocar_senha_inicial(ambiente, CONSOLE.string(), "Inicial#2026", "Outra#2026");
//   auto saidas = apoio::rodar_estacoes(ambiente, CONSOLE.string(), raiz, {chamadas_a, chamadas_b});
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace apoio {

// Resolve o primeiro acesso do administrador por um quelta-console (entra com a senha inicial e a
// troca pela nova), para testes em que outros processos entram como admin depois: a ponte não
// aceita outra operação antes dessa troca. `prefixo` vem antes do console na linha de comando
// (as variáveis de ambiente). Falha o teste quando o console não responde ok às duas chamadas.
void trocar_senha_inicial(const std::string& prefixo, const std::string& console, const std::string& inicial,
                          const std::string& nova);

// Um console por lista de chamadas, todos ao mesmo tempo (arquivos de entrada e saída na pasta);
// devolve, por estação, as linhas que o console respondeu, na ordem. Falha o teste quando algum
// console não termina bem.
std::vector<std::vector<std::string>> rodar_estacoes(const std::string& prefixo, const std::string& console,
                                                     const std::filesystem::path& pasta,
                                                     const std::vector<std::vector<nlohmann::ordered_json>>& chamadas);

}  // namespace apoio
