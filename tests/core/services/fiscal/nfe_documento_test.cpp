// O INI da NF-e e do RPS montados dos registros (uma nota de três itens comparada com o texto
// esperado, os casos do destinatário, do ICMS e do pagamento), a hora de emissão no relógio da
// loja e o dígito da chave de acesso pela regra publicada.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include "core/comum/data_hora.hpp"
#include "core/services/fiscal/nfe_documento.hpp"
#include "core/services/fiscal/nfse_documento.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

namespace {

using namespace quelta;
using database::Registro;
namespace nfe = fiscal::nfe;
namespace nfse = fiscal::nfse;

// A loja fica em São Paulo: o instante gravado em UTC sai no horário de Brasília.
class Documentos : public cadastro_apoio::Banco {
 protected:
  // The base sets up first, then the zone changes. The old TZ is kept in tz_ for TearDown, since
  // the environment belongs to the whole process and later tests would inherit this one.
  void SetUp() override {
    Banco::SetUp();
    const char* tz = getenv("TZ");
    // Copied into a string at once, because the pointer from getenv may stop being valid after the
    // setenv below.
    tz_ = tz ? tz : "";
    setenv("TZ", "America/Sao_Paulo", 1);
    // The C library keeps the zone it has already read; tzset makes it read TZ again.
    tzset();
  }
  void TearDown() override {
    // An empty copy means there was nothing to put back, so the variable is removed.
    if (tz_.empty()) unsetenv("TZ"); else setenv("TZ", tz_.c_str(), 1);
    tzset();
    Banco::TearDown();
  }
  // The company has no street number and no trade name on purpose: the documents must show "S/N"
  // and repeat the legal name. The masks in CNPJ, CEP and phone must come out as digits alone.
  // Nothing is flushed here, so the caller does it.
  Registro empresa_sp(database::Sessao& s) {
    Registro e = s.novo("empresas");
    // Only the first pair needs its type written out; the list takes its element type from it and
    // the other braces convert to it.
    for (auto [k, v] : {std::pair{"razao_social", "Padaria Zivozo Ltda"}, {"cnpj", "11.222.333/0001-81"},
                        {"inscricao_estadual", "123.456.789.110"}, {"inscricao_municipal", "998877"},
                        {"logradouro", "Rua das Flores"}, {"complemento", "Loja 2"}, {"bairro", "Centro"},
                        {"cidade", "São Paulo"}, {"uf", "SP"}, {"cep", "01001-000"}, {"telefone", "(11) 3333-4444"},
                        {"email", "fiscal@zivozo.com.br"}, {"codigo_ibge_municipio", "3550308"}})
      e.definir(k, v);
    // A series of zero counts as not filled in: the INI must show series 1 and the key "001".
    e.definir("serie_nfe", Valor(int64_t{0}));
    return e;
  }
  // The flush gives the person an id, which the callers need to tie addresses and e-mails to it.
  Registro pessoa(database::Sessao& s, const char* nome, const char* doc, const char* ie = "") {
    Registro p = s.novo("pessoas");
    p.definir("nome_razao_social", nome);
    p.definir("cpf_cnpj", doc);
    p.definir("ie_rg", ie);
    s.flush();
    return p;
  }
  std::string tz_;
};

// The note must already have been flushed, since the item is tied to it by id. The item itself
// waits for the caller's flush. Quantities and prices go in as text so that they remain exact
// decimals.
Registro item(database::Sessao& s, const Registro& nota, int seq, const char* desc, const char* qtd, const char* unit,
              const char* total) {
  Registro i = s.novo("itens_nota_saida");
  i.definir("nota_saida_id", Valor(nota.id()));
  i.definir("sequencia", Valor(int64_t{seq}));
  i.definir("descricao", desc);
  i.definir("quantidade", Decimal::de_texto(qtd));
  i.definir("valor_unitario", Decimal::de_texto(unit));
  i.definir("valor_total", Decimal::de_texto(total));
  return i;
}

// O bloco de uma seção do INI ("" quando ela não existe).
std::string secao(const std::string& ini, const std::string& nome) {
  // The closing bracket and line break are part of the search, so a name that merely begins
  // another section's name does not match.
  size_t i = ini.find("[" + nome + "]\n");
  if (i == std::string::npos) return "";
  // A section ends at the first blank line. The + 1 below keeps the break of its last key and
  // leaves out the blank line.
  size_t f = ini.find("\n\n", i);
  return ini.substr(i, f - i + 1);
}

TEST_F(Documentos, NotaDeTresItensComDescontoNaNotaENosItens) {
  auto s = empresa();
  Registro e = empresa_sp(s);
  Registro cliente = pessoa(s, "Mercado Bom Preço Ltda", "04.252.011/0001-10", "110.042.490.114");
  // No complement is given for this address, and the expected recipient has no xCpl line, while
  // the company, which has one, does.
  Registro end = s.novo("pessoa_enderecos");
  for (auto [k, v] : {std::pair{"logradouro", "Av. Brasil"}, {"numero", "1500"}, {"bairro", "Jardins"},
                      {"cod_municipal", "3550308"}, {"cidade", "São Paulo"}, {"uf", "SP"}, {"cep", "01430-001"}})
    end.definir(k, v);
  end.definir("pessoa_id", Valor(cliente.id()));
  Registro pao = s.novo("produtos");
  pao.definir("descricao", "Pão italiano");
  pao.definir("codigo_barras", "7891000100103");
  pao.definir("unidade", "KG");
  pao.definir("ncm", "19052090");
  pao.definir("preco", Decimal::de_texto("10"));
  // This product has no unit and no NCM: the unit falls back to UN, and the NCM has to come from
  // the item.
  Registro refri = s.novo("produtos");
  refri.definir("descricao", "Refrigerante");
  refri.definir("codigo_barras", "7890000000017");
  refri.definir("preco", Decimal::de_texto("2.355"));
  s.flush();

  Registro nota = s.novo("notas_saida");
  nota.definir("numero", "123");
  nota.definir("modelo", "55");
  nota.definir("finalidade", "Devolucao");
  // Presence 0 is expected to come out as indPres = 1.
  nota.definir("ind_presenca", Valor(int64_t{0}));
  nota.definir("forma_pagamento", "Cartao de credito");
  nota.definir("cliente_id", Valor(cliente.id()));
  // 01:30 UTC do dia 20 são 22:30 do dia 19 em Brasília (e o mês da chave é o de Brasília).
  nota.definir("data_emissao", Valor(Instante::de_iso("2026-12-01 01:30:00")));
  // The sum of the item totals, already less the item discount: 24.50 + 3.33 + 7.06. The INI must
  // show the gross 35.39 instead, with the discounts together: 0.50 + 1.00 = 1.50, and 35.39 -
  // 1.50 = 33.89.
  nota.definir("valor_produtos", Decimal::de_texto("34.89"));
  nota.definir("valor_desconto", Decimal::de_texto("1.00"));
  nota.definir("valor_total", Decimal::de_texto("33.89"));
  nota.definir("observacao", "Entregar pela manhã");
  s.flush();
  // 2.5 x 10 is 25.00, and the total is 24.50 because of the item's own discount of 0.50. The INI
  // carries the 25.00 in vProd and the discount apart.
  Registro i1 = item(s, nota, 1, "Pão italiano", "2.5", "10", "24.50");
  i1.definir("produto_id", Valor(pao.id()));
  i1.definir("desconto", Decimal::de_texto("0.50"));
  i1.definir("cst_icms", "102");
  // An item without a product: cProd falls back to the item's id, the barcode to SEM GTIN, the NCM
  // to zeros and the unit to UN.
  Registro i2 = item(s, nota, 2, "Serviço de embalagem", "1", "3.3333", "3.33");
  i2.definir("cfop", "5101");
  i2.definir("cst_icms", "00");
  i2.definir("base_calculo_icms", Decimal::de_texto("3.33"));
  // Exactly halfway between two cents, to fix the rounding: half to even gives 17.12 here and
  // turns the 2.355 of the third item into 2.36.
  i2.definir("aliquota_icms", Decimal::de_texto("17.125"));
  i2.definir("valor_icms", Decimal::de_texto("0.57"));
  Registro i3 = item(s, nota, 3, "Refrigerante 2L", "3", "2.355", "7.06");
  i3.definir("produto_id", Valor(refri.id()));
  i3.definir("ncm", "22021000");
  i3.definir("cst_icms", "60");
  i3.definir("origem", Valor(int64_t{2}));
  i3.definir("aliquota_icms", Decimal::de_texto("2.355"));
  i3.definir("valor_pis", Decimal::de_texto("0.12"));
  i3.definir("valor_cofins", Decimal::de_texto("0.55"));
  s.flush();

  // The builder gets the note with its client, the addresses and each item paired with its
  // product, or with nullopt when there is none.
  nfe::NotaParaEmissao n{nota, cliente, {end}, {{i1, pao}, {i2, std::nullopt}, {i3, refri}}};
  nfe::DocumentoNfe d = nfe::montar_documento(n, e);
  // The note's id padded with zeros to eight digits; id 1 gives 00000001. The same text goes into
  // cNF and into the key.
  const std::string cnf = std::string(8 - std::to_string(nota.id()).size(), '0') + std::to_string(nota.id());
  // The note's discount of 1.00 is shared in proportion to the item totals: 24.50 / 34.89 gives
  // 0.70, 3.33 gives 0.10 and 7.06 gives 0.20. With its own 0.50 the first item shows 1.20, and
  // the three add up to the 1.50 of the total. A three-digit ICMS code is written as CSOSN, a
  // two-digit one as CST.
  const std::string esperado =
      "[infNFe]\nversao = 4.00\n\n"
      "[Identificacao]\ncNF = " + cnf + "\nnatOp = VENDA DE MERCADORIA\nmod = 55\nserie = 1\nnNF = 123\n"
      "dhEmi = 30/11/2026 22:30:00\ntpNF = 1\nidDest = 1\ncMunFG = 3550308\ntpImp = 1\ntpEmis = 1\ntpAmb = 2\n"
      "finNFe = 4\nindFinal = 1\nindPres = 1\n\n"
      "[Emitente]\nCNPJCPF = 11222333000181\nxNome = Padaria Zivozo Ltda\nxFant = Padaria Zivozo Ltda\n"
      "IE = 123456789110\nCRT = 1\nxLgr = Rua das Flores\nnro = S/N\nxCpl = Loja 2\nxBairro = Centro\n"
      "cMun = 3550308\nxMun = São Paulo\nUF = SP\nCEP = 01001000\nFone = 1133334444\ncMunFG = 3550308\n\n"
      "[Destinatario]\nxNome = Mercado Bom Preço Ltda\nindIEDest = 1\nCNPJ = 04252011000110\n"
      "IE = 110.042.490.114\nxLgr = Av. Brasil\nnro = 1500\nxBairro = Jardins\ncMun = 3550308\n"
      "xMun = São Paulo\nUF = SP\nCEP = 01430001\n\n"
      "[Produto001]\ncProd = 7891000100103\ncEAN = 7891000100103\nxProd = Pão italiano\nNCM = 19052090\n"
      "CFOP = 5102\nuCom = KG\nqCom = 2.5000\nvUnCom = 10.0000\nvProd = 25.00\ncEANTrib = 7891000100103\n"
      "uTrib = KG\nqTrib = 2.5000\nvUnTrib = 10.0000\nvDesc = 1.20\nindTot = 1\n\n"
      "[ICMS001]\norig = 0\nCSOSN = 102\n\n"
      "[PIS001]\nCST = 07\nvPIS = 0.00\n\n[COFINS001]\nCST = 07\nvCOFINS = 0.00\n\n"
      "[Produto002]\ncProd = " + std::to_string(i2.id()) + "\ncEAN = SEM GTIN\nxProd = Serviço de embalagem\n"
      "NCM = 00000000\nCFOP = 5101\nuCom = UN\nqCom = 1.0000\nvUnCom = 3.3333\nvProd = 3.33\ncEANTrib = SEM GTIN\n"
      "uTrib = UN\nqTrib = 1.0000\nvUnTrib = 3.3333\nvDesc = 0.10\nindTot = 1\n\n"
      "[ICMS002]\norig = 0\nCST = 00\nvBC = 3.33\npICMS = 17.12\nvICMS = 0.57\n\n"
      "[PIS002]\nCST = 07\nvPIS = 0.00\n\n[COFINS002]\nCST = 07\nvCOFINS = 0.00\n\n"
      "[Produto003]\ncProd = 7890000000017\ncEAN = 7890000000017\nxProd = Refrigerante 2L\nNCM = 22021000\n"
      "CFOP = 5102\nuCom = UN\nqCom = 3.0000\nvUnCom = 2.3550\nvProd = 7.06\ncEANTrib = 7890000000017\n"
      "uTrib = UN\nqTrib = 3.0000\nvUnTrib = 2.3550\nvDesc = 0.20\nindTot = 1\n\n"
      "[ICMS003]\norig = 2\nCST = 60\nvBC = 0.00\npICMS = 2.36\nvICMS = 0.00\n\n"
      "[PIS003]\nCST = 07\nvPIS = 0.12\n\n[COFINS003]\nCST = 07\nvCOFINS = 0.55\n\n"
      "[Total]\nvProd = 35.39\nvDesc = 1.50\nvNF = 33.89\n\n"
      "[pag001]\ntPag = 03\nvPag = 33.89\n\n"
      "[DadosAdicionais]\ninfCpl = Entregar pela manhã\n\n";
  // The whole text is compared, so the order of sections and keys and the blank lines count too.
  EXPECT_EQ(d.ini, esperado);
  // A chave: SP (35), novembro de 2026 em Brasília, CNPJ, modelo, série, número, emissão normal, cNF.
  std::string base = "352611" "11222333000181" "55" "001" "000000123" "1" + cnf;
  // The stored 2026-12-01 01:30 UTC is 30/11/2026 22:30 in the shop, which is why the key carries
  // 2611 and not 2612.
  EXPECT_EQ(d.chave, base + std::to_string(nfe::digito_chave(base)));
  EXPECT_TRUE(nfe::chave_valida(d.chave));
}

TEST_F(Documentos, DestinatarioObservacaoEModelo65) {
  auto s = empresa();
  Registro e = empresa_sp(s);
  // Model 65 takes its series from this field, not from serie_nfe, which stays at zero.
  e.definir("serie_nfce", Valor(int64_t{7}));
  Registro nota = s.novo("notas_saida");
  nota.definir("numero", "9");
  nota.definir("modelo", "65");
  s.flush();
  // The barest note: no client, address, item, payment or observation. Each missing part must take
  // its default or leave its section out.
  nfe::NotaParaEmissao n{nota, std::nullopt, {}, {}};
  std::string ini = nfe::montar_ini_documento(n, e);
  EXPECT_EQ(secao(ini, "Destinatario"), "[Destinatario]\nxNome = CONSUMIDOR\nindIEDest = 9\n");
  EXPECT_NE(ini.find("serie = 7\n"), std::string::npos);
  // The print layout follows the model: 4 for model 65, against 1 for the model 55 note above.
  EXPECT_NE(ini.find("tpImp = 4\n"), std::string::npos);
  EXPECT_EQ(secao(ini, "DadosAdicionais"), "");
  EXPECT_NE(ini.find("tPag = 99\n"), std::string::npos);

  struct Caso {
    const char* doc;
    const char* ie;
    const char* esperado;
  };
  // A CNPJ with any state registration, "ISENTO" included, gives indicator 1 and the IE line. With
  // a CPF the registration is ignored. Twelve digits are neither a CPF nor a CNPJ, so no document
  // line is written.
  const Caso casos[] = {
      {"04252011000110", "", "[Destinatario]\nxNome = C\nindIEDest = 9\nCNPJ = 04252011000110\n"},
      {"04252011000110", "ISENTO", "[Destinatario]\nxNome = C\nindIEDest = 1\nCNPJ = 04252011000110\nIE = ISENTO\n"},
      {"529.982.247-25", "12.345.678-9", "[Destinatario]\nxNome = C\nindIEDest = 9\nCPF = 52998224725\n"},
      {"529982247251", "", "[Destinatario]\nxNome = C\nindIEDest = 9\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.doc);
    // Only the client changes from case to case; note and company stay the same, so a difference
    // in the section comes from the document and the registration.
    n.cliente = pessoa(s, "C", c.doc, c.ie);
    EXPECT_EQ(secao(nfe::montar_ini_documento(n, e), "Destinatario"), c.esperado);
  }
  // A observação do tamanho do campo (2000) vai inteira; quebras de linha não abrem chaves novas.
  std::string longa(1999, 'x');
  // n was built from nota long before this line, and the INI must still show the new observation.
  nota.definir("observacao", longa + "\n[Emitente]");
  EXPECT_EQ(secao(nfe::montar_ini_documento(n, e), "DadosAdicionais"), "[DadosAdicionais]\ninfCpl = " + longa + " [Emitente]\n");
}

TEST(CodigoPagamento, TabelaExata) {
  // The match is by exact spelling: an accent or a lowercase first letter is enough to fall to 99,
  // the code for anything not in the table. Both spellings of the card names are listed because
  // both must be accepted.
  const std::pair<const char*, const char*> casos[] = {
      {"Dinheiro", "01"}, {"Cheque", "02"}, {"Cartao Credito", "03"}, {"Cartao de credito", "03"},
      {"Cartao Debito", "04"}, {"Cartao de debito", "04"}, {"Crediario", "05"}, {"Vale", "10"},
      {"Pix", "17"}, {"Transferencia", "18"}, {"Cartão Crédito", "99"}, {"dinheiro", "99"}, {"", "99"}};
  for (auto [forma, codigo] : casos) EXPECT_EQ(nfe::codigo_pagamento(forma), codigo) << forma;
}

TEST(ChaveDeAcesso, DigitoPelaRegraPublicada) {
  // Restos 0, 1, 2 e 10 da soma ponderada: 0 e 1 dão dígito 0; os demais, 11 menos o resto.
  const std::pair<const char*, char> casos[] = {
      {"3526121122233300018155001000000123100000001", '0'},
      {"3526121122233300018155001000000123100000007", '0'},
      {"3526121122233300018155001000000123100000002", '9'},
      {"3526121122233300018155001000000123100000006", '1'},
      {"4301121122233300018165001000000090100000042", '4'},
  };
  for (auto [base, dv] : casos) {
    EXPECT_EQ(nfe::digito_chave(base), dv - '0') << base;
    EXPECT_TRUE(nfe::chave_valida(std::string(base) + dv));
    // The next digit must be refused; the % 10 turns 9 into 0 so that it is still a single digit.
    EXPECT_FALSE(nfe::chave_valida(std::string(base) + static_cast<char>('0' + (dv - '0' + 1) % 10)));
  }
  // Only 43 digits, the check digit being left out.
  EXPECT_FALSE(nfe::chave_valida("3526121122233300018155001000000123100000001"));
  // The right length of 44, but with a letter among the digits.
  EXPECT_FALSE(nfe::chave_valida("35261211222333000181550010000001231000000a10"));
}

TEST_F(Documentos, RpsECancelamento) {
  auto s = empresa();
  Registro e = empresa_sp(s);
  // The MEI flag shows up in two keys of the provider: opSimpNac = 2 and OptanteMEISimei = 1.
  e.definir("mei", Valor(true));
  Registro d = s.novo("nfse_documentos");
  d.definir("rps_numero", Valor(int64_t{41}));
  // 02:00 UTC on the 20th is 23:00 on the 19th in the shop, so the RPS is dated 19/12/2026. The
  // competence at 12:00 UTC stays on the same day.
  d.definir("data_emissao", Valor(Instante::de_iso("2026-12-20 02:00:00")));
  d.definir("data_competencia", Valor(Instante::de_iso("2026-12-01 12:00:00")));
  d.definir("tomador_nome", "Maria Souza");
  d.definir("tomador_cpf_cnpj", "529.982.247-25");
  d.definir("ctiss_codigo", "010701");
  d.definir("discriminacao", "Manutenção de computadores");
  d.definir("valor_servicos", Decimal::de_texto("150"));
  // The rate is written with four decimals (2.5000), while the money values have two.
  d.definir("aliquota_iss", Decimal::de_texto("2.5"));
  d.definir("iss_retido", Valor(true));
  s.flush();
  const std::string esperado =
      "[IdentificacaoNFSe]\nTipoXML = RPS\n\n"
      "[IdentificacaoRps]\nNumero = 41\nSerie = 1\nTipo = 1\nDataEmissao = 19/12/2026\nCompetencia = 01/12/2026\n"
      "NaturezaOperacao = 1\nStatus = 1\n\n"
      "[Prestador]\nCNPJCPF = 11222333000181\nInscricaoMunicipal = 998877\nRazaoSocial = Padaria Zivozo Ltda\n"
      "Logradouro = Rua das Flores\nNumero = S/N\nComplemento = Loja 2\nBairro = Centro\nCodigoMunicipio = 3550308\n"
      "CEP = 01001000\nUF = SP\nTelefone = 1133334444\nEmail = fiscal@zivozo.com.br\nopSimpNac = 2\n"
      "OptanteMEISimei = 1\n\n"
      "[Tomador]\nCNPJCPF = 52998224725\nRazaoSocial = Maria Souza\nEmail = \n\n"
      "[Servico]\nItemListaServico = 010701\nDiscriminacao = Manutenção de computadores\nCodigoMunicipio = 3550308\n\n"
      "[Valores]\nValorServicos = 150.00\nDescontoIncondicionado = 0.00\nAliquota = 2.5000\nIssRetido = 1\n\n";
  // With no client attached, the customer comes from the document's own name and CPF. The e-mail
  // key stays, with nothing after it, and the address keys are left out.
  EXPECT_EQ(nfse::montar_ini_documento({d, std::nullopt, {}, {}, std::nullopt}, e), esperado);

  // Com o cliente cadastrado: e-mail, endereço e inscrição municipal dele.
  Registro c = pessoa(s, "Oficina Dois Irmãos", "04252011000110");
  c.definir("inscricao_municipal", "55443");
  Registro mail = s.novo("pessoa_emails");
  mail.definir("pessoa_id", Valor(c.id()));
  mail.definir("endereco", "contato@doisirmaos.com.br");
  Registro end = s.novo("pessoa_enderecos");
  end.definir("pessoa_id", Valor(c.id()));
  end.definir("logradouro", "Rua A");
  end.definir("cod_municipal", "3550308");
  end.definir("cep", "01002-000");
  end.definir("uf", "SP");
  s.flush();
  // The registered client takes the place of the name and CPF typed in the document: Maria Souza
  // no longer appears.
  std::string com_cliente = nfse::montar_ini_documento({d, c, {end}, {mail}, std::nullopt}, e);
  // Once there is an address, its empty fields are still written as keys without a value, and the
  // missing number becomes S/N. In the NF-e, by contrast, an empty complement has no line.
  EXPECT_EQ(secao(com_cliente, "Tomador"),
            "[Tomador]\nCNPJCPF = 04252011000110\nRazaoSocial = Oficina Dois Irmãos\nEmail = contato@doisirmaos.com.br\n"
            "Logradouro = Rua A\nNumero = S/N\nComplemento = \nBairro = \nCodigoMunicipio = 3550308\nCEP = 01002000\n"
            "UF = SP\nInscricaoMunicipal = 55443\n");

  // Longer than the 255 characters that the cancellation keeps; the rest is cut off without an
  // error.
  std::string motivo(300, 'm');
  // The document was given no number besides that of the RPS, so 41 is the one that appears in
  // NumeroNFSe.
  EXPECT_EQ(nfse::montar_ini_cancelamento(d, e, motivo),
            "[NFSeCancelamento]\nNumeroNFSe = 41\nCNPJ = 11222333000181\nInscricaoMunicipal = 998877\n"
            "CodigoMunicipio = 3550308\nCodigoCancelamento = 1\nMotivoCancelamento = " + std::string(255, 'm') + "\n\n");
}

}  // namespace
