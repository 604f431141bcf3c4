// Escrita de PDF comum ao boleto e à exportação: WinAnsi, medidas AFM, corte com "...", e o
// arquivo montado, julgado pelo qpdf e pelo poppler.
#include "core/boleto/pdf_escrita.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/apoio/juizes_pdf.hpp"

namespace quelta::boleto {
namespace {

TEST(PdfEscrita, ConverteUtf8ParaWinAnsi) {
  struct Caso {
    std::string utf8, winansi;
  } casos[] = {
      {"Ação", "A\xE7\xE3o"},
      {"Pagável até", "Pag\xE1vel at\xE9"},
      {"€ – “x”", "\x80 \x96 \x93x\x94"},
      {"a\xCC\x83o", "\xE3o"},            // til combinante: composto antes
      {"日本", "??"},                      // fora de Windows-1252
      {"a\xFF" "b", "a?b"},               // byte UTF-8 inválido
      {"a\tb\nc\x01", "a b c "},          // controles viram espaço
  };
  for (const auto& c : casos) EXPECT_EQ(para_winansi(c.utf8), c.winansi) << c.utf8;
  EXPECT_EQ(escapar_pdf("(a\\b)"), "\\(a\\\\b\\)");
}

TEST(PdfEscrita, MedeComAsLargurasAfmECorta) {
  // Larguras publicadas das fontes padrão (AFM): a regular e a negrito diferem.
  EXPECT_DOUBLE_EQ(largura("W", 1000), 944);
  EXPECT_DOUBLE_EQ(largura("C", 1000), 722);
  EXPECT_DOUBLE_EQ(largura("'", 1000), 191);
  EXPECT_DOUBLE_EQ(largura("@", 1000), 1015);
  EXPECT_DOUBLE_EQ(largura("@", 1000, Fonte::NEGRITO), 975);
  EXPECT_DOUBLE_EQ(largura("ç", 10), 5.0);
  EXPECT_DOUBLE_EQ(largura("ç", 10, Fonte::NEGRITO), 5.56);

  const std::string texto = para_winansi("Fornecedor de Materiais Elétricos");
  EXPECT_EQ(cortar_winansi(texto, 1000, 10), texto);
  for (double limite : {20.0, 55.5, 80.0, 120.0}) {
    std::string c = cortar_winansi(texto, limite, 10);
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c.substr(c.size() - 3), "...");
    EXPECT_LE(largura_winansi(c, 10), limite);
    // Um caractere a mais já não caberia.
    std::string mais = texto.substr(0, c.size() - 3 + 1) + "...";
    EXPECT_GT(largura_winansi(mais, 10), limite);
  }
  EXPECT_EQ(cortar_winansi(texto, 5, 10), "");  // nem "..." cabe

  TextoAjustado a = ajustar("Banco do Brasil", 60, 11, 7, Fonte::NEGRITO);
  EXPECT_LT(a.tamanho, 11);
  EXPECT_LE(a.largura, 60);
  EXPECT_EQ(a.winansi, "Banco do Brasil");
}

// O arquivo: catálogo, árvore, fontes, fluxo e página por página, xref de entradas de 20 bytes.
TEST(PdfEscrita, MontaArquivoQueOsJuizesAceitam) {
  Fluxo p1, p2;
  p1.texto(50, 700, 12, Fonte::NEGRITO, para_winansi("Relatório (março) \\ ação"));
  p1.linha(50, 690, 300, 690);
  p1.cor(0.5, 0.5, 0.5);
  p1.retangulo(50, 600, 100, 20.005);
  p2.texto(50, 700, 8.5, Fonte::REGULAR, para_winansi("Segunda página"));
  p2.linha_tracejada(50, 300, 650);
  const std::string pdf = montar_pdf({p1.conteudo(), p2.conteudo()}, 595, 842);

  apoio::Juizo j = apoio::qpdf_check(pdf);
  EXPECT_EQ(j.status, 0) << j.saida;
  EXPECT_EQ(j.saida.find("WARNING"), std::string::npos) << j.saida;

  EXPECT_NE(apoio::pdfinfo(pdf).find("Pages:           2"), std::string::npos);
  std::string fontes = apoio::pdffonts(pdf);
  EXPECT_NE(fontes.find("Helvetica "), std::string::npos) << fontes;
  EXPECT_NE(fontes.find("Helvetica-Bold"), std::string::npos) << fontes;
  EXPECT_NE(fontes.find("WinAnsi"), std::string::npos) << fontes;
  std::string texto = apoio::pdftotext(pdf);
  EXPECT_NE(texto.find("Relatório (março) \\ ação"), std::string::npos) << texto;
  EXPECT_NE(texto.find("Segunda página"), std::string::npos);

  // Cada entrada da tabela de referências tem 20 bytes e aponta para "n 0 obj".
  size_t xref = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  size_t p = pdf.find('\n', xref + 5) + 1;
  EXPECT_EQ(pdf.substr(p, 20), "0000000000 65535 f \n");
  for (int obj = 1; obj <= 8; ++obj) {
    std::string e = pdf.substr(p + 20 * obj, 20);
    ASSERT_TRUE(std::regex_match(e, std::regex("[0-9]{10} 00000 n \n"))) << e;
    size_t desloc = std::stoul(e.substr(0, 10));
    EXPECT_EQ(pdf.compare(desloc, std::to_string(obj).size() + 6, std::to_string(obj) + " 0 obj"), 0);
  }
  EXPECT_EQ(pdf.compare(p + 20 * 9, 8, "trailer\n"), 0);
}

}  // namespace
}  // namespace quelta::boleto
