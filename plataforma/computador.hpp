// Fatos da máquina para o resumo do computador: nome, variáveis de ambiente, sistema
// operacional, espaço da unidade do sistema e memória. Cada função devolve vazio (ou texto
// vazio) quando o sistema não informa; quem monta o resumo decide o que mostrar no lugar.
//
//   auto m = plataforma::memoria();          // total e disponível em bytes, ou vazio
//   auto d = plataforma::espaco_disco(plataforma::unidade_sistema());
//
// Uma implementação por sistema (computador_linux.cpp; a do Windows em *_windows.cpp). Sem
// estado: qualquer thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelta::plataforma {

// Nome da máquina (host name), ou vazio.
std::string nome_maquina();
// Nome do nó na rede (uname), ou vazio.
std::string nome_no();
// Variável de ambiente; vazio quando não existe.
std::optional<std::string> variavel_ambiente(const char* nome);
// Linha do sistema operacional ("Linux 6.1.0-18-amd64"; no Windows "Windows 11 Pro (build ...)").
std::string sistema_operacional();
// Raiz da unidade do sistema ("/" aqui; "C:\" no Windows, de SystemDrive).
std::string unidade_sistema();

struct Espaco {
  uint64_t total = 0;
  uint64_t livre = 0;
};
std::optional<Espaco> espaco_disco(const std::string& unidade);

struct Memoria {
  uint64_t total = 0;
  uint64_t disponivel = 0;
  double carga_percentual = 0;  // ocupação informada pelo sistema
};
std::optional<Memoria> memoria();

// A linha do Windows a partir do texto da versão ("10.0.22631") e do release ("10"): o último
// pedaço é o build; 22000 ou mais é Windows 11. Texto vazio dá só o nome. Fica aqui, fora do
// arquivo do Windows, para ser conferida em qualquer sistema.
std::string linha_windows(std::string_view versao, std::string_view release);

}  // namespace quelta::plataforma
