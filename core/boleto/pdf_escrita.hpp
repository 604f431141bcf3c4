// Escrita de PDF 1.4 própria, comum ao boleto e à exportação de tabelas: texto em Helvetica e
// Helvetica-Bold padrão (não embutidas, WinAnsiEncoding), medida pelas larguras AFM dessas fontes,
// o fluxo de conteúdo de uma página e a montagem do arquivo (objetos, xref, trailer).
//
//   Fluxo f;
//   f.texto(32, 800, 14, Fonte::NEGRITO, para_winansi("Relatório"));
//   std::string arquivo = montar_pdf({f.conteudo()}, 595, 842);
//
// Funções puras e tipos de valor: podem ser usados de qualquer thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelta::boleto {

// /F1 = Helvetica, /F2 = Helvetica-Bold.
enum class Fonte { REGULAR, NEGRITO };

// UTF-8 para os bytes de Windows-1252 (WinAnsi), sem escape. O texto é antes composto (NFC), para
// que "a" + til combinante vire "ã"; caracteres fora de Windows-1252 e bytes UTF-8 inválidos viram
// "?"; caracteres de controle (tabulação, quebra de linha ...) viram espaço.
std::string para_winansi(std::string_view utf8);

// Bytes WinAnsi com barra invertida e parênteses precedidos de barra invertida, prontos para
// ficar entre parênteses num operador Tj.
std::string escapar_winansi(std::string_view winansi);
// O mesmo a partir de UTF-8: para_winansi seguido de escapar_winansi.
std::string escapar_pdf(std::string_view utf8);

// Largura em pontos de bytes WinAnsi no tamanho dado (soma das larguras AFM × tamanho ÷ 1000).
double largura_winansi(std::string_view winansi, double tamanho, Fonte fonte = Fonte::REGULAR);
// Largura em pontos de um texto UTF-8 (medido depois de passar a WinAnsi, antes do escape).
double largura(std::string_view utf8, double tamanho, Fonte fonte = Fonte::REGULAR);

// Corta bytes WinAnsi para caber na largura: cabendo, ficam como estão; senão, tomam-se
// caracteres do início enquanto eles mais "..." couberem, e acrescenta-se "...". Quando nem
// "..." cabe, o resultado é vazio (nada pode passar da caixa).
std::string cortar_winansi(std::string_view winansi, double largura_maxima, double tamanho,
                           Fonte fonte = Fonte::REGULAR);

// Texto já ajustado a uma caixa: os bytes WinAnsi a desenhar e o corpo escolhido.
struct TextoAjustado {
  std::string winansi;
  double tamanho = 0;
  double largura = 0;
};
// Reduz o corpo de `tamanho` até `tamanho_minimo` (passos de 0,5) para caber em `largura_maxima`;
// se nem no mínimo couber, corta no mínimo com "...".
TextoAjustado ajustar(std::string_view utf8, double largura_maxima, double tamanho,
                      double tamanho_minimo, Fonte fonte = Fonte::REGULAR);

// Monta o fluxo de conteúdo de uma página, em coordenadas do PDF (origem no canto inferior
// esquerdo). Coordenadas e medidas saem com 2 casas; corpos e espessuras como dados (8, 5.5).
class Fluxo {
 public:
  // Texto (bytes WinAnsi, ainda sem escape) com a linha de base em (x, y); vazio não desenha.
  void texto(double x, double y, double tamanho, Fonte fonte, std::string_view winansi);
  // Retângulo cheio com canto inferior esquerdo (x, y).
  void retangulo(double x, double y, double largura, double altura);
  void linha(double x1, double y1, double x2, double y2, double espessura = 0.6);
  void linha_tracejada(double x1, double x2, double y);
  // Cor de preenchimento (texto e retângulos), componentes de 0 a 1.
  void cor(double r, double g, double b);
  // Um comando já pronto, numa linha própria (operadores que a classe não cobre, como cm).
  void bruto(std::string_view comando);
  const std::string& conteudo() const { return s_; }
  std::string&& tirar() { return std::move(s_); }
  void reservar(size_t n) { s_.reserve(n); }

 private:
  void nova_linha();
  void numero2(double v);    // 2 casas
  void ponto(double x, double y);  // "x y", 2 casas cada
  void numero(double v);     // forma mais curta
  std::string s_;
};

// O arquivo PDF: catálogo (1), árvore de páginas (2), fontes F1 (3) e F2 (4), e para cada página o
// seu fluxo, sem compressão, seguido do objeto da página; todas as páginas do mesmo tamanho.
// Lança ErroInterno sem páginas (um PDF sem páginas não abre nos visualizadores).
std::string montar_pdf(const std::vector<std::string>& conteudos, double largura_pagina,
                       double altura_pagina);

}  // namespace quelta::boleto
