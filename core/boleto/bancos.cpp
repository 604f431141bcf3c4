// Regras dos cinco bancos. Cada regra é uma função pequena sobre os dígitos do Cedente; a
// tabela BANCOS só aponta para elas. Todo número que identifica algo passa por num_estrito:
// um corte silencioso daria a agência, a conta ou o nosso número de outro boleto, e o DV geral
// passaria do mesmo jeito, porque é calculado sobre o que o campo livre tiver.
#include "core/boleto/bancos.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"

namespace quelta::boleto {

namespace {

std::string agencia(const Cedente& c, int n) { return num_estrito(c.agencia, n, "Agência"); }
std::string conta(const Cedente& c, int n) { return num_estrito(c.conta, n, "Conta"); }
std::string carteira(const Cedente& c, int n) { return num_estrito(c.carteira, n, "Carteira"); }

std::string sequencial(int64_t s, int n) {
  // O contador da conta de cobrança começa em 1: o zero daria um nosso número que nenhum boleto teve.
  if (s < 1) throw BoletoError("O sequencial do nosso número começa em 1.");
  return num_estrito(s, n, "Sequencial do nosso número");
}

std::string nosso(std::string_view nn, int n) { return num_estrito(nn, n, "Nosso número"); }

// Caixa e Sicoob: o código do beneficiário dado pelo banco, ou a conta quando ele falta.
std::string beneficiario(const Cedente& c, int n) {
  if (texto::aparar(c.codigo_cedente).empty()) return num_estrito(c.conta, n, "Conta");
  return num_estrito(c.codigo_cedente, n, "Código do beneficiário");
}

// ---- Itaú (341) -------------------------------------------------------------------------

// Carteiras em que o DAC do nosso número é calculado só sobre carteira e nosso número.
constexpr std::array<std::string_view, 6> ITAU_DAC_SEM_AGENCIA = {"112", "126", "131",
                                                                  "146", "150", "168"};
// Carteiras cujo campo livre leva número do documento e código do cliente.
constexpr std::array<std::string_view, 8> ITAU_CAMPO_DOCUMENTO = {"106", "107", "122", "142",
                                                                  "143", "195", "196", "198"};

bool contem(std::span<const std::string_view> lista, std::string_view v) {
  return std::find(lista.begin(), lista.end(), v) != lista.end();
}

// A carteira do Itaú em 3 dígitos, recusando as que a regra única do banco não descreve.
std::string carteira_itau(const Cedente& c) {
  std::string cart = carteira(c, 3);
  if (contem(ITAU_DAC_SEM_AGENCIA, cart)) {
    throw BoletoError("Carteira " + cart +
                      " do Itaú não é suportada: nela o banco calcula o dígito do nosso número "
                      "só sobre carteira e nosso número, regra que a emissão não implementa.");
  }
  if (contem(ITAU_CAMPO_DOCUMENTO, cart)) {
    throw BoletoError("Carteira " + cart +
                      " do Itaú não é suportada: o campo livre dela leva número do documento e "
                      "código do cliente, que a conta de cobrança não informa.");
  }
  return cart;
}

std::string itau_nosso_numero(const Cedente& c, int64_t s) {
  carteira_itau(c);
  return sequencial(s, 8);
}

std::string itau_dv(const Cedente& c, std::string_view nn) {
  return std::to_string(modulo10(agencia(c, 4) + conta(c, 5) + carteira_itau(c) + nosso(nn, 8)));
}

std::string itau_campo_livre(const Cedente& c, std::string_view nn) {
  const std::string ag = agencia(c, 4);
  const std::string ct = conta(c, 5);
  const std::string cart = carteira_itau(c);
  const std::string n8 = nosso(nn, 8);
  return cart + n8 + std::to_string(modulo10(ag + ct + cart + n8)) + ag + ct +
         std::to_string(modulo10(ag + ct)) + "000";
}

// ---- Banco do Brasil (001) --------------------------------------------------------------

// O tamanho do convênio decide o layout; o próprio convênio é o prefixo do nosso número.
std::string convenio_bb(const Cedente& c) { return digitos_do_identificador(c.convenio, "Convênio"); }

std::string bb_nosso_numero(const Cedente& c, int64_t s) {
  const std::string conv = convenio_bb(c);
  switch (conv.size()) {
    case 6: return conv + sequencial(s, 5);
    case 7: return conv + sequencial(s, 10);
    case 8: return conv + sequencial(s, 9);
    default:
      throw BoletoError("Convênio do Banco do Brasil com " + std::to_string(conv.size()) +
                        " dígitos não é aceito.");
  }
}

std::string bb_campo_livre(const Cedente& c, std::string_view nn) {
  const std::string conv = convenio_bb(c);
  switch (conv.size()) {
    case 6: return nosso(nn, 11) + agencia(c, 4) + conta(c, 8) + carteira(c, 2);
    case 7:
    case 8: return "000000" + nosso(nn, 17) + carteira(c, 2);
    default:
      throw BoletoError("Convênio do Banco do Brasil com " + std::to_string(conv.size()) +
                        " dígitos não é aceito — informe o convênio de 6, 7 ou 8 dígitos em "
                        "Cadastros ▸ Contas de Cobrança.");
  }
}

// ---- Bradesco (237) ---------------------------------------------------------------------

std::string bradesco_nosso_numero(const Cedente&, int64_t s) { return sequencial(s, 11); }

std::string bradesco_dv(const Cedente& c, std::string_view nn) {
  // Pesos 2 a 7; resto 1 vira a letra P.
  return modulo11(carteira(c, 2) + nosso(nn, 11), 7, "0", "P");
}

std::string bradesco_campo_livre(const Cedente& c, std::string_view nn) {
  return agencia(c, 4) + carteira(c, 2) + nosso(nn, 11) + conta(c, 7) + "0";
}

// ---- Caixa (104), SIGCB -----------------------------------------------------------------

std::string caixa_nosso_numero(const Cedente&, int64_t s) {
  return "14" + sequencial(s, 15);  // 1 = registrada, 4 = emitida pelo beneficiário
}

std::string caixa_dv(const Cedente&, std::string_view nn) { return modulo11(nosso(nn, 17)); }

std::string caixa_campo_livre(const Cedente& c, std::string_view nn) {
  const std::string b = beneficiario(c, 6);
  const std::string n = nosso(nn, 17);
  // Os dois dígitos de modalidade ("14") ficam separados, nas posições 11 e 15.
  std::string s = b + modulo11(b) + n.substr(2, 3) + n.substr(0, 1) + n.substr(5, 3) +
                  n.substr(1, 1) + n.substr(8, 9);
  return s + modulo11(s);
}

// ---- Sicoob (756) -----------------------------------------------------------------------

std::string sicoob_nosso_numero(const Cedente&, int64_t s) { return sequencial(s, 7); }

std::string sicoob_dv(const Cedente& c, std::string_view nn) {
  static constexpr std::string_view PESOS = "319731973197319731973";
  const std::string base = agencia(c, 4) + beneficiario(c, 10) + nosso(nn, 7);
  int soma = 0;
  for (size_t i = 0; i < base.size(); ++i) soma += (base[i] - '0') * (PESOS[i] - '0');
  const int r = soma % 11;
  return r <= 1 ? "0" : std::to_string(11 - r);
}

std::string sicoob_campo_livre(const Cedente& c, std::string_view nn) {
  const std::string modalidade =
      texto::aparar(c.modalidade).empty() ? "01" : num_estrito(c.modalidade, 2, "Modalidade");
  // "001" é o número da parcela: título de parcela única.
  return carteira(c, 1) + agencia(c, 4) + modalidade + beneficiario(c, 7) + nosso(nn, 7) +
         sicoob_dv(c, nn) + "001";
}

// ---- Tabela -----------------------------------------------------------------------------

constexpr std::array<std::string_view, 2> REMESSA_400_240 = {"Cnab400", "Cnab240"};
constexpr std::array<std::string_view, 2> REMESSA_240_400 = {"Cnab240", "Cnab400"};
constexpr std::array<std::string_view, 1> REMESSA_240 = {"Cnab240"};

constexpr std::string_view SEGUNDO_LAYOUT = "Segundo o layout implementado";

constexpr std::array<ParteLeitura, 7> PARTES_ITAU = {{{"carteira", 3},
                                                      {"nosso número", 8},
                                                      {"DAC nosso nº", 1},
                                                      {"agência", 4},
                                                      {"conta", 5},
                                                      {"DAC conta", 1},
                                                      {"fixo 000", 3}}};
constexpr std::array<ParteLeitura, 3> PARTES_BB_17 = {
    {{"fixo 000000", 6}, {"nosso número", 17}, {"carteira", 2}}};
constexpr std::array<ParteLeitura, 4> PARTES_BB_11 = {
    {{"nosso número", 11}, {"agência", 4}, {"conta", 8}, {"carteira", 2}}};
constexpr std::array<ParteLeitura, 5> PARTES_BRADESCO = {
    {{"agência", 4}, {"carteira", 2}, {"nosso número", 11}, {"conta", 7}, {"fixo 0", 1}}};
constexpr std::array<ParteLeitura, 8> PARTES_CAIXA = {{{"cód. beneficiário", 6},
                                                       {"DV beneficiário", 1},
                                                       {"nosso nº 3-5", 3},
                                                       {"nosso nº 1", 1},
                                                       {"nosso nº 6-8", 3},
                                                       {"nosso nº 2", 1},
                                                       {"nosso nº 9-17", 9},
                                                       {"DV campo livre", 1}}};
constexpr std::array<ParteLeitura, 7> PARTES_SICOOB = {{{"carteira", 1},
                                                        {"agência", 4},
                                                        {"modalidade", 2},
                                                        {"cód. beneficiário", 7},
                                                        {"nosso número", 7},
                                                        {"DV nosso nº", 1},
                                                        {"fixo 001", 3}}};

constexpr std::array<Leitura, 1> LEITURAS_ITAU = {{{SEGUNDO_LAYOUT, PARTES_ITAU}}};
constexpr std::array<Leitura, 2> LEITURAS_BB = {
    {{"convênio de 7 ou 8 dígitos", PARTES_BB_17}, {"convênio de 6 dígitos", PARTES_BB_11}}};
constexpr std::array<Leitura, 1> LEITURAS_BRADESCO = {{{SEGUNDO_LAYOUT, PARTES_BRADESCO}}};
constexpr std::array<Leitura, 1> LEITURAS_CAIXA = {{{SEGUNDO_LAYOUT, PARTES_CAIXA}}};
constexpr std::array<Leitura, 1> LEITURAS_SICOOB = {{{SEGUNDO_LAYOUT, PARTES_SICOOB}}};

// Dados da conta que cada banco lê. Agência, conta, os dois DVs e a carteira valem para todos: o
// boleto impresso traz a conta com o DV, e o CNAB 240, que todos têm, leva os dois DVs e a
// carteira. O header do 240 identifica o emissor pelo convênio, ou pelo código do cedente quando
// ele falta, e o 400 do Bradesco leva um dos dois como código da empresa; fogem disso o Banco do
// Brasil, que só conhece o convênio (e lê a variação da carteira no 240), e a Caixa, que só
// conhece o código do beneficiário (no código de barras e no 240 do SIGCB).
constexpr std::array<std::string_view, 7> DADOS_GERAIS = {
    "agencia", "agencia_dv", "conta", "conta_dv", "carteira", "convenio", "codigo_cedente"};
constexpr std::array<std::string_view, 7> DADOS_BB = {
    "agencia", "agencia_dv", "conta", "conta_dv", "carteira", "variacao_carteira", "convenio"};
constexpr std::array<std::string_view, 6> DADOS_CAIXA = {
    "agencia", "agencia_dv", "conta", "conta_dv", "carteira", "codigo_cedente"};

}  // namespace

// Inicialização constante (só literais e ponteiros): pronta antes de qualquer código de
// inicialização dinâmica, de qualquer unidade.
constinit const std::array<Banco, 5> BANCOS = {{
    {
        .chave = "Itau",
        .codigo = "341",
        .nome = "Itaú Unibanco",
        .campo_livre = itau_campo_livre,
        .nosso_numero = itau_nosso_numero,
        .dv_nosso_numero = itau_dv,
        .procedencia =
            "Campo livre (carteira, nosso número, DAC, agência, conta, DAC, 000) e os dois "
            "DACs de módulo 10 coincidem em três fontes: o manual de cobrança do banco e duas "
            "implementações independentes. As carteiras de regra própria (DAC só sobre carteira "
            "e nosso número, ou campo livre com número do documento) são recusadas.",
        .conferido_com_boleto_real = false,
        .layouts_remessa = REMESSA_400_240,
        .leituras = LEITURAS_ITAU,
        .dados_da_conta = DADOS_GERAIS,
    },
    {
        .chave = "BancoDoBrasil",
        .codigo = "001",
        .nome = "Banco do Brasil",
        .campo_livre = bb_campo_livre,
        .nosso_numero = bb_nosso_numero,
        .dv_nosso_numero = nullptr,
        .procedencia =
            "O layout por tamanho do convênio (6, 7 ou 8 dígitos) é confirmado por duas "
            "implementações independentes.",
        .conferido_com_boleto_real = false,
        .layouts_remessa = REMESSA_240,
        .leituras = LEITURAS_BB,
        .dados_da_conta = DADOS_BB,
    },
    {
        .chave = "Bradesco",
        .codigo = "237",
        .nome = "Bradesco",
        .campo_livre = bradesco_campo_livre,
        .nosso_numero = bradesco_nosso_numero,
        .dv_nosso_numero = bradesco_dv,
        .procedencia =
            "A ordem agência, carteira, nosso número, conta é confirmada por uma implementação. "
            "Um boleto real do Bradesco se divide de forma coerente nesse layout, mas os dados "
            "da conta emissora não eram conhecidos: é um indício, não uma conferência.",
        .conferido_com_boleto_real = false,
        .layouts_remessa = REMESSA_240_400,
        .leituras = LEITURAS_BRADESCO,
        .dados_da_conta = DADOS_GERAIS,
    },
    {
        .chave = "Caixa",
        .codigo = "104",
        .nome = "Caixa Econômica Federal",
        .campo_livre = caixa_campo_livre,
        .nosso_numero = caixa_nosso_numero,
        .dv_nosso_numero = caixa_dv,
        .procedencia =
            "O layout SIGCB, com a troca de posições do nosso número, é idêntico em duas "
            "implementações independentes.",
        .conferido_com_boleto_real = false,
        .layouts_remessa = REMESSA_240,
        .leituras = LEITURAS_CAIXA,
        .dados_da_conta = DADOS_CAIXA,
    },
    {
        .chave = "Sicoob",
        .codigo = "756",
        .nome = "Sicoob",
        .campo_livre = sicoob_campo_livre,
        .nosso_numero = sicoob_nosso_numero,
        .dv_nosso_numero = sicoob_dv,
        .procedencia =
            "Confirmado por duas implementações independentes, inclusive os pesos 3197 do "
            "dígito do nosso número. As três últimas posições são o número da parcela: 001 "
            "para título de parcela única.",
        .conferido_com_boleto_real = false,
        .layouts_remessa = REMESSA_240,
        .leituras = LEITURAS_SICOOB,
        .dados_da_conta = DADOS_GERAIS,
    },
}};

const Banco& obter(std::string_view chave) {
  const std::string k = texto::aparar(chave);
  for (const Banco& b : BANCOS) {
    if (b.chave == k) return b;
  }
  std::string nomes;
  for (const Banco& b : BANCOS) {
    if (!nomes.empty()) nomes += ", ";
    nomes += b.nome;
  }
  throw BoletoError("Emissão de boleto ainda não implementada para “" + k +
                    "”. Bancos disponíveis: " + nomes + ".");
}

const Banco* banco_por_codigo(std::string_view codigo) {
  for (const Banco& b : BANCOS) {
    if (b.codigo == codigo) return &b;
  }
  return nullptr;
}

Json suportados() {
  Json lista = Json::array();
  for (const Banco& b : BANCOS) {
    Json layouts = Json::array();
    for (std::string_view l : b.layouts_remessa) layouts.push_back(std::string(l));
    lista.push_back({{"chave", std::string(b.chave)},
                     {"codigo", std::string(b.codigo)},
                     {"nome", std::string(b.nome)},
                     {"procedencia", std::string(b.procedencia)},
                     {"conferido_com_boleto_real", b.conferido_com_boleto_real},
                     {"layouts_remessa", std::move(layouts)}});
  }
  return lista;
}

std::string nosso_numero_impresso(const Banco& banco, const Cedente& cedente,
                                  std::string_view nosso_numero) {
  if (banco.dv_nosso_numero == nullptr) return std::string(nosso_numero);
  return std::string(nosso_numero) + "-" + banco.dv_nosso_numero(cedente, nosso_numero);
}

}  // namespace quelta::boleto
