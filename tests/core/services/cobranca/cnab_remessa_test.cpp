// Remessa CNAB: montador de campos, estrutura dos dois layouts, conferência e releitura.
#include <gtest/gtest.h>

#include "core/services/cobranca/cnab_remessa.hpp"
#include "tests/core/services/cobranca/cnab_apoio.hpp"

namespace quelta::cobranca {
namespace {

using teste::cedente;
using teste::MOMENTO;
using teste::titulo;

// Splits on CR LF and drops the terminators. Text left after the last CR LF is not returned, but
// it makes the size check below fail. An empty string gives an empty vector and passes.
std::vector<std::string> linhas(const std::string& s) {
  std::vector<std::string> v;
  size_t i = 0, f;
  while ((f = s.find("\r\n", i)) != std::string::npos) {
    v.push_back(s.substr(i, f - i));
    i = f + 2;
  }
  EXPECT_EQ(i, s.size()) << "todo registro termina em CR LF, o último também";
  return v;
}

// Takes positions as the layouts count them, from 1 with both ends included, so pos(l, 9, 14)
// becomes substr(8, 6).
std::string pos(const std::string& l, size_t de, size_t ate) { return l.substr(de - 1, ate - de + 1); }

TEST(RegistroCnab, CamposAlfanumericosNumericosEDatas) {
  // The dash turns into one space, which with its two neighbours gives the three spaces expected
  // here, and the ordinal sign becomes a plain O.
  EXPECT_EQ(sem_acento("São João – Nº 5"), "SAO JOAO   NO 5");
  EXPECT_EQ(sem_acento("Conceição"), "CONCEICAO");
  // A tabela rápida de U+00C0 a U+00FF dá o mesmo que a decomposição completa (que um travessão
  // no texto obriga a usar).
  for (int cp = 0xC0; cp <= 0xFF; ++cp) {
    // In UTF-8 these code points are the byte C3 followed by 80 to BF, so 0xE7 becomes C3 A7.
    const std::string ch = {char(0xC3), char(0x80 + (cp - 0xC0))};
    // The trailing dash sends the second call down the full decomposition, and substr drops
    // whatever the dash turned into. The left side is not cut, so the fast table must also yield
    // no more than two bytes here.
    EXPECT_EQ(sem_acento(ch + "a"), sem_acento(ch + "a–").substr(0, 2)) << cp;
  }
  Registro r(40);
  // Text is cut to its width, digits are kept without the hyphen and padded with zeros, and values
  // drop the decimal point. Ties round to even: 10.125 gives 001012 and 10.135 gives 001014. A
  // missing date is filled with zeros. The widths add up to 40, as fechar requires.
  r.alfa(5, "ação ampla").num(4, "12-3").valor(6, Decimal::de_texto("10.125"), 2)
      .valor(6, Decimal::de_texto("10.135"), 2).data(8, Data(2026, 3, 5)).data(6, std::nullopt)
      .brancos(2).zeros(3);
  EXPECT_EQ(r.fechar(), "ACAO 012300101200101405032026000000  000");

  Registro curto(10);
  curto.alfa(4, "abc");
  // The inner catch compares the text and rethrows, so EXPECT_THROW still sees the exception and
  // also fails when nothing is thrown.
  EXPECT_THROW(
      {
        try {
          curto.fechar();
        } catch (const RemessaError& e) {
          EXPECT_STREQ(e.what(), "Registro montado com 4 posições, mas o layout tem 10. É erro de "
                                 "programação no layout, não de dados.");
          throw;
        }
      },
      RemessaError);
  Registro cheio(10);
  // Three blanks leave the next field at position 4, the position the message must report. Unlike
  // alfa, num refuses what does not fit instead of cutting it, and does so at once, before fechar.
  cheio.brancos(3);
  try {
    cheio.num(2, "123");
    FAIL();
  } catch (const RemessaError& e) {
    EXPECT_STREQ(e.what(), "O valor “123” não cabe em 2 posições (posição 4 do registro).");
  }
}

TEST(RemessaCnab, MovimentosMultaEJurosAoDia) {
  struct Caso {
    const char* movimento;
    const char* c240;
    const char* c400;
  };
  // SustarProtesto is the one movement here whose code differs between the layouts, so the two
  // tables cannot be merged.
  for (const Caso& c : {Caso{"Entrada", "01", "01"}, Caso{"Baixa", "02", "02"},
                        Caso{"AlterarVencimento", "06", "06"}, Caso{"Protestar", "09", "09"},
                        Caso{"SustarProtesto", "10", "18"}}) {
    EXPECT_EQ(codigo_movimento(c.movimento, "Cnab240"), c.c240);
    EXPECT_EQ(codigo_movimento(c.movimento, "Cnab400"), c.c400);
  }
  EXPECT_THROW(codigo_movimento("Cancelar", "Cnab240"), RemessaError);
  EXPECT_FALSE(carrega_multa("341", "Cnab400"));
  EXPECT_TRUE(carrega_multa("341", "Cnab240"));
  EXPECT_TRUE(carrega_multa("237", "Cnab400"));

  TituloRemessa t = titulo();
  // 1000.00 × 1 % ÷ 30 = 0.333, which rounds to 0.33.
  EXPECT_EQ(juros_por_dia(t).texto(), "0.33");
  t.valor = Decimal::de_texto("45.00");  // 45 × 1 % ÷ 30 = 0.015: empate vai para o par
  EXPECT_EQ(juros_por_dia(t).texto(), "0.02");
  t.valor = Decimal::de_texto("15.00");  // 0.005 -> 0.00
  EXPECT_EQ(juros_por_dia(t).texto(), "0.00");
  // A title without a monthly rate yields zero interest, not an error.
  t.juros_mensal.reset();
  EXPECT_TRUE(juros_por_dia(t).zero());

  CedenteRemessa c = cedente("341");
  // Day, month and remittance number, the latter padded to two digits. With 123 it grows to three
  // digits and is not cut.
  EXPECT_EQ(nome_do_arquivo(c, MOMENTO), "CB150307.REM");
  c.numero_remessa = 123;
  EXPECT_EQ(nome_do_arquivo(c, MOMENTO), "CB1503123.REM");
}

TEST(RemessaCnab, Cnab240ComESemMultaEInstrucao) {
  TituloRemessa sem_multa = titulo("222", "NF-2");
  sem_multa.multa_percentual.reset();
  TituloRemessa baixa = titulo("333", "NF-3");
  baixa.movimento = "Baixa";
  baixa.multa_percentual.reset();

  // Seven lines: file header, batch header, segments P, Q and R, batch trailer, file trailer.
  const auto com = linhas(gerar("Cnab240", cedente("341"), {titulo()}, MOMENTO));
  ASSERT_EQ(com.size(), 7u);
  EXPECT_EQ(pos(com[2], 9, 14), "00001P");
  EXPECT_EQ(pos(com[3], 9, 14), "00002Q");
  EXPECT_EQ(pos(com[4], 9, 14), "00003R");
  // The batch trailer counts itself and the batch header, so 1 + 3 + 1 = 5 records, followed by 1
  // title. The file trailer further down counts all 7 lines.
  EXPECT_EQ(pos(com[5], 18, 29), "000005000001");
  EXPECT_EQ(pos(com[5], 30, 46), "00000000000100000");
  EXPECT_EQ(pos(com[6], 24, 29), "000007");
  EXPECT_EQ(pos(com[3], 34, 73), "JOSE DA CONCEICAO ARAUJO                ");

  // The short name "240" selects the same layout. Without a fine there is no segment R, so two
  // titles give 2 headers + 2 × (P, Q) + 2 trailers = 8 lines.
  const auto sem = linhas(gerar("240", cedente("341"), {sem_multa, baixa}, MOMENTO));
  ASSERT_EQ(sem.size(), 8u);
  EXPECT_EQ(pos(sem[2], 16, 17), "01");
  EXPECT_EQ(pos(sem[4], 14, 17), "P 02");
  EXPECT_EQ(pos(sem[6], 18, 29), "000006000002");
  EXPECT_EQ(pos(sem[7], 24, 29), "000008");
  for (const auto& l : com) EXPECT_EQ(l.size(), 240u);
}

TEST(RemessaCnab, Cnab400ItauEBradesco) {
  TituloRemessa a = titulo("1", "NF-1"), b = titulo("2", "NF-2");
  a.sacado_nome = std::string(50, 'x');
  const auto itau = linhas(gerar("Cnab400", cedente("341"), {a, b}, MOMENTO));
  ASSERT_EQ(itau.size(), 4u);
  for (size_t i = 0; i < itau.size(); ++i) {
    EXPECT_EQ(itau[i].size(), 400u);
    // The sequence number starts at 1 on the header. The fixed five zeros work because the file
    // has fewer than ten lines.
    EXPECT_EQ(pos(itau[i], 395, 400), "00000" + std::to_string(i + 1));
  }
  // The daily interest of 0.33 in 13 digits, the last two being decimals.
  EXPECT_EQ(pos(itau[1], 161, 173), "0000000000033");
  // The 50-letter name is cut to 30 and must not spill into the next ten positions.
  EXPECT_EQ(pos(itau[1], 235, 264), std::string(30, 'X'));
  EXPECT_EQ(pos(itau[1], 265, 274), std::string(10, ' '));

  CedenteRemessa ruim = cedente("341");
  // Without the hyphen there are still five digits for four positions, and the message quotes the
  // value as it was typed.
  ruim.agencia = "1234-5";
  try {
    gerar("Cnab400", ruim, {a}, MOMENTO);
    FAIL();
  } catch (const RemessaError& e) {
    EXPECT_STREQ(e.what(), "O valor “1234-5” não cabe em 4 posições (posição 27 do registro).");
  }

  const auto brad = linhas(gerar("Cnab400", cedente("237"), {titulo("12345678901")}, MOMENTO));
  ASSERT_EQ(brad.size(), 3u);
  EXPECT_EQ(pos(brad[0], 27, 46), "00000090123412345671");  // sem código da empresa: agência/conta
  EXPECT_EQ(pos(brad[0], 111, 117), "0000007");
  // The same digits as in the header, padded to 17 here and to 20 there.
  EXPECT_EQ(pos(brad[1], 21, 37), "00090123412345671");
  EXPECT_EQ(pos(brad[1], 66, 70), "20200");
  // With weights 2 to 7 repeating from the right, the sum for 0912345678901 is 275 = 25 × 11,
  // hence remainder 0 and digit 0.
  EXPECT_EQ(pos(brad[1], 71, 82), "123456789010");  // DV módulo 11 de carteira 09 + nosso número: resto 0
  EXPECT_EQ(pos(brad[1], 315, 326) + pos(brad[1], 335, 394), std::string(72, ' '));

  try {
    gerar("Cnab400", cedente("104"), {a}, MOMENTO);
    FAIL();
  } catch (const RemessaError& e) {
    EXPECT_STREQ(e.what(), "Remessa CNAB 400 não implementada para o banco 104. Use o layout "
                           "CNAB 240 em Cadastros ▸ Contas de Cobrança.");
  }
}

TEST(RemessaCnab, ConferenciaBloqueiaEAvisa) {
  CedenteRemessa c = cedente("001");
  c.documento = "123";
  c.convenio = "12345";
  c.agencia = "";
  TituloRemessa t = titulo("", "");
  t.valor = Decimal();
  t.sacado_nome = " ";
  t.sacado_documento = "";
  t.sacado_cep = "0131";
  // The same title goes in twice, yet each message is expected once, so repeated messages are
  // merged.
  const Conferencia f = conferir(c, {t, t});
  EXPECT_EQ(f.erros, (std::vector<std::string>{
                         "CPF/CNPJ do cedente ausente ou inválido — preencha em Cadastros ▸ "
                         "Contas de Cobrança.",
                         "Agência do cedente não informada.",
                         "Convênio de cobrança ausente ou com tamanho inválido (o banco 001 usa "
                         "6, 7, 8 dígitos).",
                         "Título (sem número): sem nosso número — emita o boleto antes.",
                         "Título (sem número): valor zerado.",
                         "Título (sem número): pagador sem nome.",
                         "Título (sem número): CPF/CNPJ do pagador ausente ou inválido."}));
  EXPECT_EQ(f.avisos, (std::vector<std::string>{
                          "Título (sem número): CEP do pagador ausente ou incompleto."}));
  // For this bank an empty codigo_cedente is expected to give a warning.
  CedenteRemessa caixa = cedente("104");
  caixa.codigo_cedente = "";
  EXPECT_EQ(conferir(caixa, {titulo()}).avisos.size(), 1u);

  try {
    gerar("Cnab240", c, {t}, MOMENTO);
    FAIL();
  } catch (const RemessaError& e) {
    // rfind starting at 0 tests a prefix: the heading, then the first error as a bullet.
    EXPECT_EQ(std::string(e.what()).rfind("A remessa não pode ser gerada:\n· CPF/CNPJ", 0), 0u);
  }
  EXPECT_THROW(gerar("Cnab240", cedente("341"), {}, MOMENTO), RemessaError);
  const std::vector<TituloRemessa> muitos(33'334, titulo());  // 100.002 detalhes com P, Q e R
  EXPECT_EQ(conferir(cedente("341"), muitos).erros,
            (std::vector<std::string>{"A remessa teria 100002 registros de detalhe, e o lote do "
                                      "CNAB 240 comporta 99999. Gere o arquivo em partes."}));
  // The same titles pass in CNAB 400, where the batch limit does not apply.
  EXPECT_TRUE(conferir(cedente("341"), muitos, "Cnab400").erros.empty());
  try {
    // The layout name is trimmed and lowercased before it is looked up, as the message shows.
    gerar(" CNAB500 ", cedente("341"), {titulo()}, MOMENTO);
    FAIL();
  } catch (const RemessaError& e) {
    EXPECT_STREQ(e.what(), "Layout de remessa desconhecido: cnab500.");
  }
}

// Cada defeito mecânico plantado num arquivo bom é apontado pela releitura.
TEST(RemessaCnab, ValidarArquivoApontaCadaDefeito) {
  TituloRemessa t2 = titulo("2", "NF-2");
  const std::string bom = gerar("Cnab240", cedente("756"), {titulo(), t2}, MOMENTO);
  EXPECT_TRUE(validar_arquivo(bom).ok);
  // Two headers, two titles with P, Q and R, and two trailers make 10.
  EXPECT_EQ(validar_arquivo(bom).registros, 10);
  const std::string bom400 = gerar("Cnab400", cedente("341"), {titulo(), t2}, MOMENTO);
  // gtest evaluates the streamed text only on failure, so problemas[0] is not read when the list
  // is empty.
  EXPECT_TRUE(validar_arquivo(bom400).ok) << validar_arquivo(bom400).problemas[0];

  auto troca = [](std::string s, size_t linha, size_t p, std::string_view novo) {
    s.replace(linha * 242 + p - 1, novo.size(), novo);
    return s;
  };
  struct Caso {
    std::string conteudo;
    std::string problema;
  };
  const std::vector<Caso> casos = {
      {"", "Arquivo vazio."},
      {troca(bom, 0, 8, "1"), "A primeira linha não é o header de arquivo (tipo 0)."},
      {troca(bom, 3, 9, "00009"), "A numeração dos registros de detalhe tem buraco ou repetição "
                                  "— o banco recusa o lote inteiro por causa disso."},
      {troca(bom, 3, 14, "R"), "Segmento P na posição 1 sem o Q correspondente."},
      {troca(bom, 8, 18, "000011"), "O trailer do lote declara 11 registros, mas o lote tem 8."},
      {troca(bom, 8, 24, "000003"), "O trailer do lote declara 3 títulos, mas há 2 segmentos P."},
      {troca(bom, 9, 24, "000001"),
       "O trailer de arquivo declara 1 registros, mas o arquivo tem 10 linhas."},
      {bom.substr(0, 242) + "x\r\n" + bom.substr(242),
       "Registros de tamanhos diferentes: [1, 240]. Todo registro do arquivo tem que ter o mesmo "
       "comprimento."},
      {std::string(300, '0') + "\r\n", "Registros de 300 posições; esperado 240 ou 400."},
      {bom400.substr(0, 402 * 2) + bom400.substr(402 * 3),
       "A numeração sequencial das linhas tem buraco ou repetição."},
  };
  for (const Caso& c : casos) {
    const Validacao v = validar_arquivo(c.conteudo);
    EXPECT_FALSE(v.ok);
    // One planted defect may raise several problems, so the expected one only has to be among
    // them.
    EXPECT_NE(std::find(v.problemas.begin(), v.problemas.end(), c.problema), v.problemas.end())
        << c.problema << "\nobtidos: " << (v.problemas.empty() ? "" : v.problemas[0]);
  }
}

}  // namespace
}  // namespace quelta::cobranca
