// Apoio dos testes: passar um PDF pelos juízes de fora (qpdf, poppler, zbarimg) e ler o que
// eles dizem. O PDF é gravado num arquivo temporário próprio de cada chamada.
//
//   apoio::Juizo j = apoio::qpdf_check(pdf);      // j.status == 0, j.saida sem "WARNING"
//   std::string texto = apoio::pdftotext(pdf);
#pragma once

#include <string>
#include <vector>

namespace apoio {

struct Juizo {
  int status = -1;
  std::string saida;  // saída padrão e de erro juntas
};

// Um arquivo temporário novo (apagado no destrutor) com o conteúdo dado.
class ArquivoTemporario {
 public:
  ArquivoTemporario(const std::string& conteudo, const std::string& extensao);
  ~ArquivoTemporario();
  ArquivoTemporario(const ArquivoTemporario&) = delete;
  ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;
  const std::string& caminho() const { return caminho_; }

 private:
  std::string caminho_;
};

Juizo qpdf_check(const std::string& pdf);
std::string pdfinfo(const std::string& pdf);
std::string pdffonts(const std::string& pdf);
// Texto em UTF-8, com -layout quando pedido; pagina = 0 para todas.
std::string pdftotext(const std::string& pdf, int pagina = 0, bool layout = false);

// Uma palavra com a sua caixa em pontos (origem no canto superior esquerdo), de pdftotext -bbox.
struct Palavra {
  std::string texto;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
std::vector<Palavra> palavras(const std::string& pdf, int pagina = 1);

// A página rasterizada por pdftoppm (cinza) e lida por zbarimg: as linhas "TIPO:dados".
std::string zbar_da_pagina(const std::string& pdf, int pagina, int dpi = 300);

}  // namespace apoio
