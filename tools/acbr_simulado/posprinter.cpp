// Impressora térmica simulada: a porta da configuração ([PosPrinter] Porta) é um arquivo, aberto
// para acréscimo em Ativar; Imprimir grava o texto (sem as tags quando TraduzirTags = 1) tantas
// vezes quanto as cópias, com </linha_simples> traduzida numa linha de traços da largura
// configurada ([PosPrinter] Colunas); AbrirGaveta grava o comando de gaveta ESC p. Uma porta que não abre
// falha como a impressora desligada.
#include <cstdlib>

#include "tools/acbr_simulado/nucleo.hpp"
#include "tools/acbr_simulado/comum.inc"

using acbr_simulado::Sessao;

namespace {
// Tira as tags de formatação (<n>, </e>, <ce> ...): curtas, só letras e barra.
std::string sem_tags(const std::string& t) {
  std::string r;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '<') {
      size_t f = t.find('>', i);
      if (f != std::string::npos && f - i <= 12 &&
          t.find_first_not_of("/abcdefghijklmnopqrstuvwxyz", i + 1) == f) {
        i = f;
        continue;
      }
    }
    r += t[i];
  }
  return r;
}
}  // namespace

QS_EXPORTA(AcharPortas)(void* handle, char* buffer, int* tamanho) {
  QS_INICIO(AcharPortas);
  auto c = acbr_simulado::cenario(QS_NOME(AcharPortas));
  return acbr_simulado::responder(*s, c.count("portas") ? c["portas"] : std::string(), buffer, tamanho);
}

QS_EXPORTA(Ativar)(void* handle) {
  QS_INICIO(Ativar);
  std::string porta = s->valor("PosPrinter", "Porta");
  if (s->porta) return 0;
  s->porta = porta.empty() ? nullptr : std::fopen(porta.c_str(), "ab");
  if (!s->porta) return acbr_simulado::falhar(*s, -1, "Não foi possível abrir a porta " + porta);
  s->nome_porta = porta;
  return 0;
}

QS_EXPORTA(Imprimir)(void* handle, const char* texto, bool pular_linha, bool decodificar_tags,
                     bool codificar_pagina, int copias) {
  QS_INICIO(Imprimir, texto_ou_vazio(texto), pular_linha ? "1" : "0",
                                            decodificar_tags ? "1" : "0", codificar_pagina ? "1" : "0",
                                            std::to_string(copias));
  if (!s->porta) return acbr_simulado::falhar(*s, -1, "Impressora não ativada.");
  std::string t = texto_ou_vazio(texto);
  if (s->valor("PosPrinter", "TraduzirTags") == "1" && decodificar_tags) {
    int colunas = std::atoi(s->valor("PosPrinter", "Colunas").c_str());
    const std::string tracos(colunas > 0 ? colunas : 48, '-');
    const std::string tag = "</linha_simples>";
    for (size_t p = t.find(tag); p != std::string::npos; p = t.find(tag, p + tracos.size()))
      t.replace(p, tag.size(), tracos);
    t = sem_tags(t);
  }
  if (pular_linha) t += '\n';
  for (int i = 0; i < (copias < 1 ? 1 : copias); ++i)
    if (std::fwrite(t.data(), 1, t.size(), s->porta) != t.size())
      return acbr_simulado::falhar(*s, -1, "Falha de escrita na porta " + s->nome_porta);
  std::fflush(s->porta);
  return 0;
}

QS_EXPORTA(AbrirGaveta)(void* handle) {
  QS_INICIO(AbrirGaveta);
  if (!s->porta) return acbr_simulado::falhar(*s, -1, "Impressora não ativada.");
  static const char GAVETA[] = {0x1B, 'p', 0x00, 0x19, static_cast<char>(0xFA)};
  std::fwrite(GAVETA, 1, sizeof GAVETA, s->porta);
  std::fflush(s->porta);
  return 0;
}

QS_EXPORTA(Desativar)(void* handle) {
  acbr_simulado::anotar(QS_NOME(Desativar), {});
  Sessao* s = acbr_simulado::sessao_de(handle);
  if (!s) return HANDLE_INVALIDO;
  if (s->porta) std::fclose(s->porta);
  s->porta = nullptr;
  return 0;
}
