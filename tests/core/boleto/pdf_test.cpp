// Boleto em PDF. Juízes de fora: qpdf confere o arquivo; pdfinfo, pdffonts e pdftotext leem
// páginas, fontes e textos (com as caixas das palavras); a página rasterizada a 300 dpi pelo
// pdftoppm e lida pelo zbarimg tem que devolver os 44 dígitos das barras e o payload Pix.
#include "core/boleto/pdf.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/boleto/nucleo.hpp"
#include "core/boleto/qrcode.hpp"
#include "tests/apoio/juizes_pdf.hpp"

namespace quelta::boleto {
namespace {

// The tests compare the zbarimg reading with this text byte for byte, and one of them encodes it
// again to learn how many modules the drawn symbol has.
const std::string PIX =
    "00020101021226900014br.gov.bcb.pix2568qrcodes-pix.exemplo.com.br/v2/cobv/"
    "9d36b84fc70b478fb95c12729b90ca25520400005303986540515000.005802BR5913QUELTA ZIVOZO"
    "6009SAO PAULO62070503***63041D3D";

// Baseline that the tests copy and then change one field at a time. Bank, due date, value, barcode
// and typed line agree here, because gerar throws LayoutError when they contradict each other; a
// change to one of them usually needs a matching change in the others.
DadosBoleto boleto_exemplo() {
  DadosBoleto d;
  d.banco_codigo = "341";
  d.banco_nome = "Itaú";
  // Due date and value end up inside the 44 digits: 150.00 becomes 0000015000 and 10 March 2025
  // becomes factor 1016, which together form the last block of the typed line, 10160000015000.
  d.codigo_barras = montar_codigo_barras("341", Data(2025, 3, 10), Decimal::de_texto("150.00"),
                                         "1090000000160057123457000");
  d.linha_digitavel = linha_digitavel(d.codigo_barras);
  d.vencimento = Data(2025, 3, 10);
  // Written without decimals although the barcode was built from "150.00": the two are compared by
  // value, not by scale.
  d.valor = Decimal::de_texto("150");
  d.nosso_numero = "109/00000016-0";
  d.agencia_codigo = "0057/12345-7";
  d.carteira = "109";
  d.numero_documento = "NF 1234";
  d.data_documento = Instante::de_iso("2025-02-28 13:00:00.000000");
  d.data_processamento = Data(2025, 2, 28);
  // Parentheses and the backslash are special inside a PDF string, so this name only comes back
  // intact from pdftotext if they were escaped.
  d.beneficiario = "Oficina (Centro) \\ Ltda";
  d.beneficiario_documento = "12.345.678/0001-95";
  d.pagador = "João Conceição da Silva";
  d.pagador_documento = "123.456.789-09";
  d.pagador_endereco = "Rua das Acácias, 45 - São Paulo/SP";
  // Six entries on purpose: the page has room for five, so the fifth must be printed and the sixth
  // must not.
  d.instrucoes = {"Não receber após 30 dias do vencimento.", "Multa de 2% após o vencimento.",
                  "Juros de 1% ao mês.", "Quarta instrução.", "Quinta instrução.",
                  "Sexta instrução que não aparece."};
  // A tie at the third decimal place: it prints as 10,00 because ties go to the even cent;
  // rounding half up would give 10,01.
  d.desconto = Decimal::de_texto("10.005");
  d.pix_payload = PIX;
  return d;
}

TEST(BoletoPdf, BarrasIntercaladas2de5) {
  const std::string codigo = boleto_exemplo().codigo_barras;
  std::vector<Barra> b = barras_i25(codigo);
  // A narrow element is 0.8 and a wide one 2.4. Each digit has two wide and three narrow, 7.2 in
  // all, so 44 digits take 316.8; the start (four narrow, 3.2) and the stop (2.4 + 0.8 + 0.8 =
  // 4.0) complete 324.
  EXPECT_DOUBLE_EQ(largura_barras(codigo), 324);
  // Two start bars, five bars for each of the 22 digit pairs and two stop bars: 114. The spaces
  // are not in the list; they show only as gaps between offsets.
  ASSERT_EQ(b.size(), 2 + 44 / 2 * 5 + 2u);
  // Início estreito-estreito; o primeiro par "34": barras de 3 (LLEEE), espaços de 4 (EELEL).
  EXPECT_DOUBLE_EQ(b[0].deslocamento, 0);
  EXPECT_DOUBLE_EQ(b[1].deslocamento, 1.6);
  EXPECT_DOUBLE_EQ(b[2].deslocamento, 3.2);
  EXPECT_DOUBLE_EQ(b[2].largura, 2.4);
  // The second bar of the pair comes after the start (3.2), the first wide bar (2.4) and the first
  // space, which belongs to the digit 4 and is narrow (0.8): 6.4.
  EXPECT_DOUBLE_EQ(b[3].deslocamento, 3.2 + 2.4 + 0.8);
  EXPECT_DOUBLE_EQ(b[3].largura, 2.4);
  // O fim: largo, espaço estreito, estreito, terminando em 324.
  EXPECT_NEAR(b.back().deslocamento + b.back().largura, 324, 1e-9);
  EXPECT_DOUBLE_EQ(b[b.size() - 2].largura, 2.4);
  // The hyphen is dropped before counting: four digits at 7.2, plus 7.2 for start and stop
  // together.
  EXPECT_DOUBLE_EQ(largura_barras("12-34"), 7.2 * 4 + 7.2);  // só os dígitos contam
  try {
    // Digits are encoded in pairs, one in the bars and the other in the spaces, so an odd count
    // has no valid drawing.
    barras_i25("12345");
    FAIL();
  } catch (const LayoutError& e) {
    EXPECT_STREQ(e.what(), "Interleaved 2 of 5 exige quantidade par de dígitos; vieram 5.");
  }
}

TEST(BoletoPdf, CodigoDoBancoEDinheiro) {
  // The digits follow modulo 11 with weights 4, 3, 2: for 341, 12 + 12 + 2 = 26, remainder 4, and
  // 11 - 4 = 7; results of 10 or 11 become 0, as in 104 and 756. A short code is padded with zeros
  // on the left, and a long one keeps its first three digits.
  const std::pair<const char*, const char*> bancos[] = {
      {"001", "001-9"}, {"104", "104-0"}, {"237", "237-2"}, {"341", "341-7"},
      {"756", "756-0"}, {"1", "001-9"},   {"2371", "237-2"}};
  for (auto [c, esperado] : bancos) EXPECT_EQ(codigo_banco_com_dv(c), esperado) << c;

  // Ties go to the even cent: 0.125 falls to 0,12 while 0.135 rises to 0,14. In 999.995 the carry
  // reaches the thousands and brings in the separator, and -0.001 rounds to zero and loses its
  // minus sign.
  const std::pair<const char*, const char*> valores[] = {
      {"1234.5", "1.234,50"},     {"0.125", "0,12"},  {"0.135", "0,14"}, {"0", "0,00"},
      {"-1234567.891", "-1.234.567,89"}, {"999.995", "1.000,00"}, {"100", "100,00"},
      {"-0.001", "0,00"}};
  for (auto [v, esperado] : valores)
    EXPECT_EQ(detail::dinheiro(Decimal::de_texto(v)), esperado) << v;
  // An absent value gives an empty string, unlike zero, which prints 0,00.
  EXPECT_EQ(detail::dinheiro(std::nullopt), "");
}

TEST(BoletoPdf, PaginaQueOsJuizesLeem) {
  const DadosBoleto d = boleto_exemplo();
  const std::string pdf = gerar(d);
  apoio::Juizo j = apoio::qpdf_check(pdf);
  EXPECT_EQ(j.status, 0) << j.saida;
  EXPECT_EQ(j.saida.find("WARNING"), std::string::npos) << j.saida;
  const std::string info = apoio::pdfinfo(pdf);
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("595 x 841 pts"), std::string::npos) << info;
  const std::string fontes = apoio::pdffonts(pdf);
  EXPECT_NE(fontes.find("Helvetica "), std::string::npos) << fontes;
  EXPECT_NE(fontes.find("Helvetica-Bold"), std::string::npos) << fontes;

  const std::string texto = apoio::pdftotext(pdf);
  // The payment place text is not set in boleto_exemplo, so finding it here shows that a default
  // is printed.
  for (const char* esperado :
       {"Recibo do Pagador", "Ficha de Compensação", "Corte na linha pontilhada",
        "34191.09008 00000.160051 71234.570001 5 10160000015000", "341-7", "Itaú",
        "Oficina (Centro) \\ Ltda", "12.345.678/0001-95", "João Conceição da Silva",
        "Pagável em qualquer banco até o vencimento.", "10/03/2025", "28/02/2025", "150,00",
        "10,00", "Quinta instrução.", "Pague com Pix", "xValor"}) {
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
  }
  EXPECT_EQ(texto.find("Sexta instrução"), std::string::npos);

  const std::string lido = apoio::zbar_da_pagina(pdf, 1);
  // The prefix names the symbology and the line break closes the reading, so a longer number that
  // merely starts with these digits would not pass.
  EXPECT_NE(lido.find("I2/5:" + d.codigo_barras + "\n"), std::string::npos) << lido;
  EXPECT_NE(lido.find("QR-Code:" + PIX + "\n"), std::string::npos) << lido;
}

// Nenhum texto invade outro, a zona de silêncio do QR nem as barras, mesmo com nomes e
// instruções longos demais para as caixas.
TEST(BoletoPdf, TextoLongoNaoSaiDaCaixa) {
  DadosBoleto d = boleto_exemplo();
  d.banco_nome = "Banco Cooperativo Regional das Cooperativas de Crédito Unidas";
  d.beneficiario = std::string(70, 'W') + " Comércio";
  d.pagador = std::string(90, 'M');
  d.pagador_endereco = "Avenida " + std::string(120, 'W');
  d.local_pagamento = "Pagável em qualquer banco, lotérica ou correspondente bancário até o vencimento";
  d.numero_documento = "1234567890123456789";
  d.nosso_numero = "00000000000000000000000001234567-8";
  d.instrucoes = {std::string(30, 'W') + " fim", "Sr. Caixa, " + std::string(40, 'M')};
  const std::string pdf = gerar(d);
  EXPECT_EQ(apoio::qpdf_check(pdf).status, 0);

  const std::vector<apoio::Palavra> ps = apoio::palavras(pdf);
  ASSERT_FALSE(ps.empty());
  // c is the left edge of the right-hand column, which is 120 points wide.
  const double margem = MARGEM, c = MARGEM + LARGURA_UTIL - 120;
  for (const auto& p : ps) {
    EXPECT_GE(p.x0, margem - 0.01) << p.texto;
    EXPECT_LE(p.x1, margem + LARGURA_UTIL + 0.01) << p.texto;
    // In these word boxes y grows downwards from the top of the page, the opposite of PDF
    // coordinates.
    EXPECT_LT(p.y1, 547.02) << p.texto;  // nada desce até as barras
  }
  // Caixas de palavras de linhas diferentes podem se tocar na borda; o que não pode é uma
  // palavra entrar na outra na mesma linha.
  for (size_t a = 0; a < ps.size(); ++a)
    for (size_t b = a + 1; b < ps.size(); ++b) {
      const auto &p = ps[a], &q = ps[b];
      // Size of the overlap on each axis; a negative number means the boxes are apart. Words at x
      // 10 to 50 and 45 to 80 give dx = 5, but if their lines span y 100 to 110 and 109 to 119, dy
      // is 1 and the pair is accepted.
      double dx = std::min(p.x1, q.x1) - std::max(p.x0, q.x0);
      double dy = std::min(p.y1, q.y1) - std::max(p.y0, q.y0);
      EXPECT_FALSE(dx > 0.05 && dy > 2.0) << p.texto << " x " << q.texto;
    }
  // O nome do banco fica antes da divisória do código; textos da esquerda antes da coluna c.
  for (const auto& p : ps) {
    if (p.texto.find("Cooperativ") != std::string::npos) {
      EXPECT_LE(p.x1, margem + 118) << p.texto;
    }
    // The beneficiary row is printed in both halves of the page, 258 points apart. The filter by
    // height is needed because the address and the instructions also contain long runs of W.
    const bool linha_beneficiario = (p.y0 > 89 && p.y1 < 111.1) || (p.y0 > 347 && p.y1 < 369.1);
    if (linha_beneficiario && p.texto.find("WWWW") != std::string::npos) {
      EXPECT_LE(p.x1, c) << p.texto;
    }
  }
  // A zona de silêncio do QR (quatro módulos em volta) não tem texto nem linha da grade.
  const std::string fluxo = detail::conteudo_pagina(d);
  std::smatch m;
  // The cm operator takes a b c d e f: the first group is the horizontal scale, which here equals
  // the side of one module, and the other two are the position of the symbol's lower left corner.
  ASSERT_TRUE(std::regex_search(fluxo, m, std::regex(R"(q ([0-9.]+) 0 0 [0-9.]+ ([0-9.]+) ([0-9.]+) cm)")));
  const double modulo = std::stod(m[1]), qx = std::stod(m[2]), qy_pdf = std::stod(m[3]);
  const double lado = modulo * gerar(std::string_view(PIX)).tamanho;
  const double z0 = qx - 4 * modulo, z1 = qx + lado + 4 * modulo;
  // Turns PDF heights, counted from the bottom, into the top-down y of the word boxes. On a page
  // 800 high, a symbol of side 68 with its bottom at 300 starts at 800 - 368 = 432, and the quiet
  // zone begins four modules above that.
  const double t0 = ALTURA_PAGINA - (qy_pdf + lado) - 4 * modulo, t1 = ALTURA_PAGINA - qy_pdf + 4 * modulo;
  EXPECT_NEAR(lado, LADO_QR, 0.5);  // o payload típico mantém os 24 mm
  EXPECT_LE(z1, c - 0.3);           // antes da linha da coluna da direita
  EXPECT_GE(t0, 309.02 + 16 + 4 * 22 + 0.3);  // abaixo da linha do topo do quadro
  for (const auto& p : ps) {
    // Two rectangles intersect only when their intervals cross on both axes; a word that merely
    // touches the edge of the zone is accepted.
    const bool dentro = p.x1 > z0 && p.x0 < z1 && p.y1 > t0 && p.y0 < t1;
    EXPECT_FALSE(dentro) << p.texto;
  }
  // O QR continua legível: a zona de silêncio ficou livre.
  const std::string lido = apoio::zbar_da_pagina(pdf, 1);
  EXPECT_NE(lido.find("QR-Code:" + PIX + "\n"), std::string::npos) << lido;
  EXPECT_NE(lido.find("I2/5:" + d.codigo_barras), std::string::npos) << lido;
  // Os cortes aparecem com "...".
  EXPECT_NE(apoio::pdftotext(pdf).find("..."), std::string::npos);
}

TEST(BoletoPdf, SemPixOuPixGrandeDemaisSaiSemQr) {
  DadosBoleto d = boleto_exemplo();
  // 413 bytes is one more than the largest symbol holds, and the QR encoder refuses both that and
  // empty content. The page must still come out, without the QR or its caption and with a readable
  // barcode.
  for (const std::string& payload : {std::string(), std::string(413, 'A')}) {
    d.pix_payload = payload;
    const std::string pdf = gerar(d);
    EXPECT_EQ(apoio::qpdf_check(pdf).status, 0);
    EXPECT_EQ(apoio::pdftotext(pdf).find("Pague com Pix"), std::string::npos);
    const std::string lido = apoio::zbar_da_pagina(pdf, 1);
    EXPECT_EQ(lido.find("QR-Code"), std::string::npos) << lido;
    EXPECT_NE(lido.find("I2/5:" + d.codigo_barras), std::string::npos) << lido;
  }
}

TEST(BoletoPdf, CamposVaziosNaoDeixamEspacos) {
  DadosBoleto d = boleto_exemplo();
  d.beneficiario = "Oficina";
  d.beneficiario_documento = "";
  d.pagador_documento = "";
  d.pagador_endereco = "";
  d.pix_payload = "";
  d.banco_nome = "Banco €日";
  const std::string conteudo = detail::conteudo_pagina(d);
  EXPECT_NE(conteudo.find("(Oficina) Tj"), std::string::npos);
  // With no document number to join, the separator must disappear too, leaving no trailing space
  // after the name.
  EXPECT_EQ(conteudo.find("(Oficina ) Tj"), std::string::npos);
  EXPECT_EQ(conteudo.find("() Tj"), std::string::npos);  // texto vazio não desenha
  // The euro sign exists in Windows-1252 as byte 0x80; the Japanese character does not and becomes
  // a question mark.
  EXPECT_NE(conteudo.find("(Banco \x80?) Tj"), std::string::npos);
}

TEST(BoletoPdf, RecusaBarrasQueOBancoNaoLeria) {
  DadosBoleto d = boleto_exemplo();
  std::string trocado = d.codigo_barras;
  // Swaps one digit for another that is certain to differ, keeping the length at 44, so only the
  // content of the code can give it away.
  trocado[10] = trocado[10] == '9' ? '0' : '9';
  // The 42-digit case has an even count, so the pairing rule of barras_i25 would accept it; the
  // length has to be checked separately.
  const std::string casos[] = {"", d.codigo_barras.substr(0, 42), trocado};
  for (const std::string& codigo : casos) {
    DadosBoleto e = d;
    e.codigo_barras = codigo;
    EXPECT_THROW(gerar(e), LayoutError) << codigo;
  }
  DadosBoleto outra = d;
  // Only the last digit differs, which makes the typed line say 150.01 while the barcode says
  // 150.00.
  outra.linha_digitavel = "34191.09008 00000.160051 71234.570001 5 10160000015001";
  try {
    gerar(outra);
    FAIL();
  } catch (const LayoutError& e) {
    EXPECT_STREQ(e.what(), "A linha digitável não corresponde ao código de barras do boleto.");
  }
  // Sem linha digitável, a página imprime a calculada do código de barras.
  DadosBoleto sem = d;
  sem.linha_digitavel = "";
  EXPECT_NE(detail::conteudo_pagina(sem).find("(34191.09008 00000.160051 71234.570001 5 "
                                              "10160000015000) Tj"),
            std::string::npos);
}

// Valor, vencimento e banco impressos são os dos 44 dígitos; campo de valor ou fator zerado é o
// boleto sem valor ou sem vencimento no código, e aceita o impresso.
TEST(BoletoPdf, RecusaValorVencimentoEBancoQueContradizemAsBarras) {
  struct Caso {
    const char* nome;
    // A plain function pointer is enough because the lambdas below capture nothing; each one
    // alters a fresh copy of the example.
    void (*mudar)(DadosBoleto&);
    const char* erro;  // nullptr: desenha
  } casos[] = {
      {"valor", [](DadosBoleto& d) { d.valor = Decimal::de_texto("1234.5"); },
       "O valor do boleto (R$ 1.234,50) não corresponde ao código de barras."},
      {"centavo", [](DadosBoleto& d) { d.valor = Decimal::de_texto("150.01"); },
       "O valor do boleto (R$ 150,01) não corresponde ao código de barras."},
      {"negativo", [](DadosBoleto& d) { d.valor = Decimal::de_texto("-150"); },
       "O valor do boleto não pode ser negativo."},
      {"vencimento", [](DadosBoleto& d) { d.vencimento = Data(2025, 3, 11); },
       "O vencimento do boleto (11/03/2025) não corresponde ao código de barras."},
      {"banco", [](DadosBoleto& d) { d.banco_codigo = "237"; },
       "O banco do boleto (237) não corresponde ao código de barras."},
      {"mesmo valor em outra escala", [](DadosBoleto& d) { d.valor = Decimal::de_texto("150.000"); }, nullptr},
      {"instante no dia do fator", [](DadosBoleto& d) { d.vencimento = Instante::de_iso("2025-03-10 23:00:00.000000"); },
       nullptr},
      {"sem valor no código",
       [](DadosBoleto& d) {
         // Decimal() is zero, so the value field of the code is all zeros and any printed value is
         // accepted.
         d.codigo_barras = montar_codigo_barras("341", Data(2025, 3, 10), Decimal(), "1090000000160057123457000");
         // Must be cleared along with the new barcode: the example's line still carries 150.00 and
         // would be refused as not matching.
         d.linha_digitavel = "";
         d.valor = Decimal::de_texto("99.90");
       },
       nullptr},
  };
  for (const Caso& c : casos) {
    DadosBoleto d = boleto_exemplo();
    c.mudar(d);
    if (!c.erro) {
      EXPECT_NO_THROW(gerar(d)) << c.nome;
      continue;
    }
    try {
      gerar(d);
      // ADD_FAILURE records the error and goes on to the next case; FAIL would leave the test at
      // the first one.
      ADD_FAILURE() << c.nome;
    } catch (const LayoutError& e) {
      EXPECT_STREQ(e.what(), c.erro) << c.nome;
    }
  }
}

TEST(BoletoPdf, VariosBoletosUmPorPagina) {
  DadosBoleto a = boleto_exemplo(), b = boleto_exemplo();
  b.pagador = "Maria Segunda";
  const std::string pdf = gerar_varios({a, b});
  EXPECT_EQ(apoio::qpdf_check(pdf).status, 0);
  EXPECT_NE(apoio::pdfinfo(pdf).find("Pages:           2"), std::string::npos);
  // The first four objects are shared by the whole file and each page adds two, so the content
  // streams of the two pages are objects 5 and 7.
  EXPECT_EQ(std::regex_search(pdf, std::regex("/Contents 5 0 R")), true);
  EXPECT_EQ(std::regex_search(pdf, std::regex("/Contents 7 0 R")), true);
  EXPECT_NE(apoio::pdftotext(pdf, 2).find("Maria Segunda"), std::string::npos);
  // Checking the first page as well shows that the second payer's data did not leak into it.
  EXPECT_EQ(apoio::pdftotext(pdf, 1).find("Maria Segunda"), std::string::npos);
  try {
    gerar_varios({});
    FAIL();
  } catch (const LayoutError& e) {
    EXPECT_STREQ(e.what(), "Nenhum boleto para imprimir.");
  }
}

}  // namespace
}  // namespace quelta::boleto
