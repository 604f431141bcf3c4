// Apoio dos testes do programa inteiro: roda o executável quelta-zivozo como processo à parte,
// com pasta pessoal e pasta de dados provisórias só dele, na tela X do programa de teste.
//
//   Programa p;                      // pastas novas; QUELTA_SENHA_INICIAL = SENHA_INICIAL
//   p.iniciar();
//   std::optional<int> status = p.esperar_fim(30s);   // status de waitpid
//
// O processo roda num grupo próprio e o programa de teste adota os órfãos dele (subreaper): no
// fim, mesmo com o teste falhando no meio, o destrutor mata e recolhe o programa e os processos
// do WebKit que ele abriu. Só na thread do teste.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace teste_programa {

// Senha do primeiro administrador dada ao programa pelo ambiente.
inline constexpr const char* SENHA_INICIAL = "Cofre-Quelta#2026";

class Programa {
 public:
  Programa();
  ~Programa();
  Programa(const Programa&) = delete;
  Programa& operator=(const Programa&) = delete;

  // Raiz provisória deste programa (pessoal/, locais/ e o registro da saída).
  const std::filesystem::path& raiz() const { return raiz_; }

  // Pasta de dados que o programa usa com o LOCALAPPDATA padrão (locais/QueltaPDV).
  std::filesystem::path pasta_dados() const;

  // Troca uma variável do ambiente do processo; valer antes de iniciar.
  void definir(const std::string& nome, const std::string& valor) { ambiente_[nome] = valor; }

  // Inicia o executável do build; a saída (stdout e stderr) vai para um arquivo da raiz.
  void iniciar();

  // Status de waitpid quando o processo acaba dentro do prazo; vazio se ainda vive.
  std::optional<int> esperar_fim(std::chrono::milliseconds prazo);

  // O processo já acabou (sem esperar).
  bool acabou() { return esperar_fim(std::chrono::milliseconds(0)).has_value(); }

  // Depois do fim: espera os demais processos do grupo (WebKit) saírem; false se algum ficou.
  bool grupo_vazio(std::chrono::milliseconds prazo);

  // O que o processo escreveu, para a mensagem de uma falha.
  std::string saida() const;

 private:
  void recolher_grupo();

  std::filesystem::path raiz_;
  std::map<std::string, std::string> ambiente_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Descreve um status de waitpid ("saiu com 0", "morto pelo sinal 6").
std::string descrever(int status);

}  // namespace teste_programa
