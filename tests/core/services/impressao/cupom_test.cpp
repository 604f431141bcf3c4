// Os layouts do papel comparados com o texto esperado em 32, 42 e 48 colunas: nomes longos,
// acentos (um ponto de código é uma coluna), descontos, pagamentos com troco, promoções, pontos,
// a chave da NFC-e e o dinheiro arredondado HALF_EVEN. E as regras da linha de duas colunas.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/services/impressao/cupom.hpp"

using namespace quelta;
using namespace quelta::impressao;

namespace {

// O texto esperado escrito com LF, como se lê; no papel as linhas vão juntas por CR LF.
std::string com_crlf(std::string_view t) {
  // Expects input with LF only: "a\nb" becomes "a\r\nb", while an existing CR would be doubled.
  std::string r;
  for (char c : t) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

// Largura de uma linha no papel: sem as tags (que a impressora não imprime); o texto expandido
// ocupa o dobro.
size_t largura_impressa(std::string l) {
  // Must be read before the loop, which erases the <e> tag. "<e>TOTAL   1.250,00</e>" leaves 16
  // characters and counts as 32 columns.
  const bool expandido = l.find("<e>") != std::string::npos;
  for (const char* tag : {"</ce>", "<n>", "</n>", "<c>", "</c>", "<e>", "</e>"})
    for (size_t p; (p = l.find(tag)) != std::string::npos;) l.erase(p, std::string(tag).size());
  return texto::comprimento(l) * (expandido ? 2 : 1);
}

// The name has 51 code points, so it is cut even at 48 columns; the address has 44 and fits whole
// only there. The empty phone produces no line.
const Json EMPRESA = {{"nome", "Padaria e Confeitaria Pão de Açúcar da Vila Mariana"},
                      {"documento", "CNPJ 11222333000181"},
                      {"endereco", "Rua das Flores, 100, Centro - São Paulo - SP"},
                      {"telefone", ""}};

// 2,345 e 3,015 empatam na terceira casa: HALF_EVEN dá 2,34 e 3,02 (HALF_UP daria 2,35 e 3,02).
const Json VENDA = {
    {"numero", 57},
    {"tipo", "Venda"},
    {"data", "2026-12-20 14:35:10"},
    {"operador", "Ângela"},
    {"cliente", "João da Silva Pereira Gonçalves de Albuquerque"},
    {"cpf_cnpj", "12345678909"},
    {"sub_total", "1267.015"},
    {"desconto", "17.02"},
    {"total", "1250.00"},
    {"forma_pagamento", "Dinheiro"},
    {"pagamentos", {{{"forma", "Dinheiro"}, {"valor", "1000"}}, {{"forma", "Cartão de crédito"}, {"valor", 300}}}},
    {"troco", "50.00"},
    {"pontos", 12},
    {"promocoes", {"Leve 3 pague 2 em todos os pães de fermentação natural"}},
    {"chave_nfce", "35261211222333000181650010000000571000000571"},
    {"itens",
     {{{"descricao", "Pão francês"}, {"quantidade", "3"}, {"preco_unitario", "10.00"}, {"desconto", "0"}, {"total", "30.00"}},
      {{"descricao", "Queijo minas frescal artesanal da Serra da Canastra"},
       {"quantidade", "1.5"}, {"preco_unitario", "2.345"}, {"desconto", "0.50"}, {"total", "3.015"}},
      {{"descricao", "Café"}, {"quantidade", 1234}, {"preco_unitario", 1}, {"total", "1234"}}}}};

// The blank line and the outer spaces must disappear, leaving two header lines, and the CR LF
// after the footer must not add an empty one. There is no "colunas" here; com_colunas adds it to a
// copy.
const Json CONFIG = {{"cabecalho", "Aberto todo dia\n\n  Desde 1990 "}, {"rodape", "Volte sempre\r\n"}};

Json com_colunas(int w) {
  Json c = CONFIG;
  c["colunas"] = w;
  return c;
}

}  // namespace

// The right side has priority: the left gets the width minus the right side and one space. With 20
// columns and "9,99", 15 remain, so 14 characters plus the ellipsis are kept. With 10 columns and
// "1234", "abcde" fits exactly in 5 and stays whole, while "abcdef" becomes "abcd…". When the
// right side alone exceeds the width, as with "123.456,78" in 8 columns, it is cut and the left
// side vanishes.
TEST(Cupom, LinhaDeDuasColunas) {
  struct Caso {
    int w;
    const char* esquerda;
    const char* direita;
    std::string esperado;
  } casos[] = {
      {48, "    3 x 10,00", "30,00", std::string("    3 x 10,00") + std::string(30, ' ') + "30,00"},
      {20, "Descrição comprida demais", "9,99", "Descrição comp… 9,99"},
      {10, "Ação", "1.234,56", "… 1.234,56"},
      {8, "Total", "123.456,78", "123.456,"},
      {10, "abcdef", "1234", "abcd… 1234"},
      {10, "abcde", "1234", "abcde 1234"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.esquerda);
    const std::string l = duas_colunas(c.w, c.esquerda, c.direita);
    EXPECT_EQ(l, c.esperado);
    // Length is counted in code points, so the ellipsis, three bytes in UTF-8, takes one column.
    EXPECT_LE(texto::comprimento(l), static_cast<size_t>(c.w));
  }
}

// Money has two decimals and dots between thousands; ties go to the even digit, so 1234.565 gives
// 1.234,56 and 0.125 gives 0,12. A quantity has no thousands separator and shows three decimals
// unless it is whole: "3.000" prints as 3 but "2.5" as 2,500. Rounded to zero, -0.004 loses its
// sign as money but keeps it as a quantity.
TEST(Cupom, DinheiroEQuantidade) {
  struct Caso {
    Json valor;
    const char* dinheiro;
    const char* quantidade;
  } casos[] = {
      {"1234.565", "1.234,56", "1234,565"}, {"0.125", "0,12", "0,125"},  {"2.5", "2,50", "2,500"},
      {3, "3,00", "3"},                     {"1000000", "1.000.000,00", "1000000"}, {"-0.004", "0,00", "-0,004"},
      {"3.000", "3,00", "3"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor.dump());
    EXPECT_EQ(dinheiro(c.valor), c.dinheiro);
    EXPECT_EQ(quantidade(c.valor), c.quantidade);
  }
}

// Nenhuma linha passa da largura do papel (a dos traços e a do QR a impressora desenha).
void conferir_larguras(const std::string& t, int w) {
  // The last line has no CR LF, so the end of the text closes it; ini then passes the size and the
  // loop ends.
  size_t ini = 0;
  while (ini < t.size()) {
    size_t fim = t.find("\r\n", ini);
    if (fim == std::string::npos) fim = t.size();
    const std::string l = t.substr(ini, fim - ini);
    // The QR line holds the 44-digit key plus tags, longer than the paper as text. The
    // </linha_simples> line is still measured, as 16 characters, and fits the widths used here.
    if (l.find("<qrcode>") == std::string::npos) {
      EXPECT_LE(largura_impressa(l), static_cast<size_t>(w)) << l;
    }
    ini = fim + 2;
  }
}

// Nome da empresa, endereço, cliente, descrição e promoção cortados em pontos de código (acentos
// contam um), linhas em branco do cabeçalho fora, pagamentos com troco e a chave no QR.
TEST(Cupom, VendaEm32Colunas) {
  // Item descriptions are cut at the width minus 5: 27 code points here, after the "001 " prefix.
  // The discount line appears only for the second item, since the first has "0" and the third has
  // no such key. Unit price 2.345 prints as 2,34 and total 3.015 as 3,02, each rounded on its own.
  // Payments of 1.000,00 and 300,00 less 50,00 change match the total of 1.250,00.
  const std::string t = montar_cupom(VENDA, EMPRESA, com_colunas(32));
  EXPECT_EQ(t, com_crlf(R"(</ce><n>Padaria e Confeitaria Pão de Açú</n></ce>
</ce>CNPJ 11222333000181</ce>
</ce>Rua das Flores, 100, Centro - Sã</ce>
</ce>Aberto todo dia</ce>
</ce>Desde 1990</ce>
</linha_simples>
</ce><n>CUPOM NAO FISCAL</n></ce>
Venda 57        20/12/2026 14:35
Operador: Ângela
Cliente: João da Silva Pereira G
CPF/CNPJ: 12345678909
</linha_simples>
<c>ITEM DESCRICAO</c>
<c>     QTD x UNITARIO        TOTAL</c>
</linha_simples>
001 Pão francês
    3 x 10,00              30,00
002 Queijo minas frescal artesa
    1,500 x 2,34            3,02
    desconto               -0,50
003 Café
    1234 x 1,00         1.234,00
</linha_simples>
Subtotal                1.267,02
Descontos                 -17,02
<e>TOTAL   1.250,00</e>

Dinheiro                1.000,00
Cartão de crédito         300,00
TROCO                      50,00
</linha_simples>
* Leve 3 pague 2 em todos os pãe
Pontos nesta compra           12
</linha_simples>
</ce>Volte sempre</ce>
</ce>Obrigado pela preferencia!</ce>
</ce><qrcode>35261211222333000181650010000000571000000571</qrcode></ce>)"));
  // Text equality cannot tell whether the expected text itself fits the paper; this check does,
  // counting the expanded total line double.
  conferir_larguras(t, 32);
}

TEST(Cupom, VendaEm42Colunas) {
  // The expanded total has half the width to fill: 21 characters here, against 16 at 32 columns
  // and 24 at 48. The address is cut right after a space, which stays before its closing tag.
  const std::string t = montar_cupom(VENDA, EMPRESA, com_colunas(42));
  EXPECT_EQ(t, com_crlf(R"(</ce><n>Padaria e Confeitaria Pão de Açúcar da Vil</n></ce>
</ce>CNPJ 11222333000181</ce>
</ce>Rua das Flores, 100, Centro - São Paulo - </ce>
</ce>Aberto todo dia</ce>
</ce>Desde 1990</ce>
</linha_simples>
</ce><n>CUPOM NAO FISCAL</n></ce>
Venda 57                  20/12/2026 14:35
Operador: Ângela
Cliente: João da Silva Pereira Gonçalves d
CPF/CNPJ: 12345678909
</linha_simples>
<c>ITEM DESCRICAO</c>
<c>     QTD x UNITARIO                  TOTAL</c>
</linha_simples>
001 Pão francês
    3 x 10,00                        30,00
002 Queijo minas frescal artesanal da Ser
    1,500 x 2,34                      3,02
    desconto                         -0,50
003 Café
    1234 x 1,00                   1.234,00
</linha_simples>
Subtotal                          1.267,02
Descontos                           -17,02
<e>TOTAL        1.250,00</e>

Dinheiro                          1.000,00
Cartão de crédito                   300,00
TROCO                                50,00
</linha_simples>
* Leve 3 pague 2 em todos os pães de ferme
Pontos nesta compra                     12
</linha_simples>
</ce>Volte sempre</ce>
</ce>Obrigado pela preferencia!</ce>
</ce><qrcode>35261211222333000181650010000000571000000571</qrcode></ce>)"));
  conferir_larguras(t, 42);
}

// Sem configuração: 48 colunas, sem cabeçalho nem rodapé; nada de pagamento nem troco, mesmo que
// o mapa os traga, porque nada foi cobrado.
TEST(Cupom, PedidoEm48Colunas) {
  // Works on a copy, because VENDA is shared with the other tests.
  Json pedido = VENDA;
  for (const char* k : {"promocoes", "chave_nfce", "tipo", "pontos"}) pedido.erase(k);
  pedido["operador"] = "Zazid";
  pedido["data_validade"] = "2026-12-27";
  // The empty object stands for a shop with no print settings, so the width of 48 comes from the
  // default.
  const std::string t = montar_pedido(pedido, EMPRESA, Json::object());
  // The cut at 43 characters leaves a space at the end of item 002. An editor that strips trailing
  // blanks from this literal would break the comparison.
  EXPECT_EQ(t, com_crlf(R"(</ce><n>Padaria e Confeitaria Pão de Açúcar da Vila Mari</n></ce>
</ce>CNPJ 11222333000181</ce>
</ce>Rua das Flores, 100, Centro - São Paulo - SP</ce>
</linha_simples>
</ce><n>PEDIDO DE VENDA (DAV)</n></ce>
</ce>Documento sem valor fiscal</ce>
</linha_simples>
Pedido Nº 57                    20/12/2026 14:35
Vendedor: Zazid
Cliente: João da Silva Pereira Gonçalves de Albu
CPF/CNPJ: 12345678909
</linha_simples>
<c>     QTD x UNITARIO                        TOTAL</c>
</linha_simples>
001 Pão francês
    3 x 10,00                              30,00
002 Queijo minas frescal artesanal da Serra da 
    1,500 x 2,34                            3,02
    desconto                               -0,50
003 Café
    1234 x 1,00                         1.234,00
</linha_simples>
Subtotal                                1.267,02
Descontos                                 -17,02
<e>TOTAL           1.250,00</e>
</linha_simples>
Validade do pedido: 27/12/2026
Sujeito a confirmacao de estoque e preco
</linha_simples>

</ce>Assinatura: ______________________</ce>)"));
  conferir_larguras(t, 48);
}

// Each expected number ends in a space, so "Venda 57 " would not match a longer number such as
// 570.
TEST(Cupom, TituloENumeroPeloTipoDaVenda) {
  struct Caso {
    const char* tipo;
    const char* titulo;
    const char* numero;
  } casos[] = {{"Venda", "CUPOM NAO FISCAL", "Venda 57 "},
               {"Troca", "COMPROVANTE DE TROCA", "Troca 57 "},
               {"Devolucao", "COMPROVANTE DE DEVOLUCAO", "Devolucao 57 "}};
  for (const Caso& c : casos) {
    // The date uses "T" between day and time, unlike the space in VENDA; both must print as
    // day/month/year and hour:minute. There are no items, so the header must come out without
    // them.
    Json v = {{"numero", 57}, {"tipo", c.tipo}, {"data", "2026-01-02T08:05:00"}, {"total", "1"}};
    const std::string t = montar_cupom(v, {{"nome", "Loja"}}, {{"colunas", 40}});
    EXPECT_NE(t.find(std::string("</ce><n>") + c.titulo + "</n></ce>"), std::string::npos) << c.tipo;
    // The leading CR LF anchors the match to the start of a line.
    EXPECT_NE(t.find(std::string("\r\n") + c.numero), std::string::npos) << c.tipo;
    EXPECT_NE(t.find("02/01/2026 08:05\r\n"), std::string::npos);
    EXPECT_EQ(t.find("Pagamento"), std::string::npos) << "sem forma de pagamento não há a linha";
  }
}

// At 20 columns "Modelo configurado: " fills the line by itself, so the model name is cut off
// completely and the trailing space matters. The empty port is replaced by a placeholder, also
// cut. The line with the three styles is not cut: it has 30 characters without tags, so
// conferir_larguras would fail on this page.
TEST(Cupom, PaginaDeTesteCortadaNaLargura) {
  const std::string t = montar_teste(20, "ESC/Bematech", "");
  EXPECT_EQ(t, com_crlf(R"(</ce><n>TESTE DE IMPRESSAO</n></ce>
</ce>Quelta PDV</ce>
</linha_simples>
Modelo configurado: 
Porta: (nao informad
Colunas: 20
</linha_simples>
<c>12345678901234567890</c>
12345678901234567890
</linha_simples>
<n>Negrito</n>  <e>Expandido</e>  <c>Condensado</c>
</ce>Se a regua acima cou</ce>
</ce>a largura esta corre</ce>)"));
}

// O instante gravado em UTC sai no papel na hora da loja (aqui, três horas a menos).
TEST(Cupom, HoraDaLojaAPartirDoInstanteEmUtc) {
  const char* antes = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv. From then on the pointer
  // serves only to tell an unset variable from an empty one.
  const std::string tz_antes = antes ? antes : "";
  // In POSIX notation a positive offset lies west of UTC, so "<-03>3" is a zone named -03 whose
  // local time is UTC minus 3 hours.
  setenv("TZ", "<-03>3", 1);
  // Makes the C library read TZ again before the conversions.
  tzset();
  EXPECT_EQ(hora_local(1797771600), "2026-12-20 10:00:00");  // 2026-12-20 13:00:00 UTC
  EXPECT_EQ(hora_local(1797732000), "2026-12-19 23:00:00");  // 02:00 UTC já é o dia anterior aqui
  // TZ belongs to the whole process, so later tests would inherit it. The checks above use EXPECT,
  // not ASSERT, so a failure still reaches this restoration.
  if (antes)
    setenv("TZ", tz_antes.c_str(), 1);
  else
    unsetenv("TZ");
  // Without this second call the C library could keep the test zone after the variable is
  // restored.
  tzset();
}
