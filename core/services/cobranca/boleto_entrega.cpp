// Entrega do boleto emitido ao pagador: os dados que o PDF imprime (cedente, pagador, encargos,
// instruções, QR Pix do banco), um boleto ou vários num arquivo.
#include <nlohmann/json.hpp>

#include "core/boleto/pdf.hpp"
#include "core/comum/texto.hpp"
#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/cobranca/detalhe.hpp"

namespace quelta::boleto_service {

namespace {

using detail::recusar;

// Percentual com 2 casas (metade para o par), sem zeros e ponto finais, vírgula decimal.
std::string percentual(const Decimal& p) {
  // For example, 2.50 becomes "2.50", then "2.5", then "2,5"; 2.00 becomes "2." and then "2"; and
  // 0.125 rounds to 0.12, the even neighbour.
  std::string t = p.quantizar(2, Arredondamento::HALF_EVEN).texto();
  // Zeros are stripped only when there is a decimal point; without this test "10" would shrink to
  // "1".
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

// Null, empty and blank-only fields all count as missing and give padrao; anything else comes back
// trimmed.
std::string texto_ou(const Registro& r, const char* campo, const std::string& padrao = "") {
  const std::string v = texto::aparar(r.texto_ou_nulo(campo).value_or(""));
  return v.empty() ? padrao : v;
}

// Both the single PDF and the batch build their data here, so the payable check at the top covers
// the two paths.
boleto::DadosBoleto dados_do_pdf(Sessao& s, const Registro& b) {
  detail::exigir_pagavel(b, "Emita o boleto antes de imprimir: sem código de barras não há o que pagar.");
  const Registro conta = conta_do_boleto(s, b);
  const boleto::Banco& banco = banco_da_conta(conta);
  const boleto::Cedente cedente = cedente_da_conta(conta);
  // The company with the lowest id only fills in the beneficiary name and document when the
  // account leaves them blank. There may be no company at all, hence the tests on empresa below.
  const auto empresa = s.consulta("empresas").ordenar("id").primeiro();

  // This order is the printed order: charges, the two instructions of the account, the boleto's
  // own text, and last the protest notice, which null or zero days leave out.
  std::vector<std::string> instrucoes = textos_dos_encargos(encargos(b, conta));
  for (const char* campo : {"instrucao1", "instrucao2"})
    if (std::string t = texto_ou(conta, campo); !t.empty()) instrucoes.push_back(t);
  if (std::string t = texto_ou(b, "instrucoes"); !t.empty()) instrucoes.push_back(t);
  if (const int64_t dias = conta.inteiro_ou_nulo("dias_protesto").value_or(0); dias > 0)
    instrucoes.push_back("Protestar após " + std::to_string(dias) + " dias do vencimento.");

  std::string agencia_codigo = conta.texto("agencia") + " / " + conta.texto("conta");
  if (std::string dv = texto_ou(conta, "conta_dv"); !dv.empty()) agencia_codigo += "-" + dv;

  const EnderecoPagador e = endereco_do_pagador(s, b);
  std::string cidade_uf = e.cidade + "/" + e.uf;
  // A missing part must not leave its slash: "/PE" becomes "PE" and "Recife/" becomes "Recife".
  // With both missing, the lone "/" is erased here, and the empty test on the next line keeps
  // back() from running on an empty string.
  if (!cidade_uf.empty() && cidade_uf.front() == '/') cidade_uf.erase(0, 1);
  if (!cidade_uf.empty() && cidade_uf.back() == '/') cidade_uf.pop_back();
  std::string endereco;
  for (const std::string& parte : {e.logradouro, e.bairro, cidade_uf})
    if (!parte.empty()) endereco += (endereco.empty() ? "" : " — ") + parte;

  // Designated initializers have to follow the declaration order of the struct, so a new field
  // goes in at its declared position. The fine and the interest travel inside instrucoes, which is
  // why mora_multa stays empty.
  boleto::DadosBoleto d{
      .banco_codigo = std::string(banco.codigo),
      .banco_nome = std::string(banco.nome),
      .linha_digitavel = b.texto("linha_digitavel"),
      .codigo_barras = b.texto("codigo_barras"),
      .vencimento = *b.instante("data_vencimento"),
      .valor = b.decimal("valor"),
      .nosso_numero = boleto::nosso_numero_impresso(banco, cedente, b.texto_ou_nulo("nosso_numero").value_or("")),
      .agencia_codigo = agencia_codigo,
      .carteira = conta.texto("carteira"),
      .numero_documento = detail::documento_do_boleto(b),
      .data_documento = *b.instante("data_emissao"),
      .data_processamento = agora_utc(),
      .especie_documento = texto_ou(conta, "especie_documento", "DM"),
      .local_pagamento = texto_ou(conta, "local_pagamento", "Pagável em qualquer banco."),
      .beneficiario = texto_ou(conta, "cedente_nome", empresa ? texto_ou(*empresa, "razao_social") : ""),
      .beneficiario_documento = texto_ou(conta, "cedente_cpf_cnpj", empresa ? texto_ou(*empresa, "cnpj") : ""),
      .pagador = nome_do_sacado(s, b),
      .pagador_documento = documento_do_sacado(s, b),
      .pagador_endereco = endereco,
      .instrucoes = instrucoes,
      .desconto = b.decimal_ou_nulo("desconto"),
      .mora_multa = std::nullopt,
      .pix_payload = b.texto_ou_nulo("pix_payload").value_or(""),
  };
  return d;
}

}  // namespace

namespace detail {

void exigir_pagavel(const Registro& b, const std::string& sem_codigo) {
  // Boleto pago, cancelado ou baixado não sai como cobrança: o cliente pagaria o que não deve.
  const std::string status = b.texto("status");
  // The status is tested before the barcode, so a boleto cancelled before emission is reported as
  // cancelled instead of asking the operator to emit it.
  if (status == "Pago") recusar("Este boleto já está pago: não há o que cobrar.");
  if (status == "Cancelado" || status == "BaixadoManual")
    recusar(std::string("Este boleto foi ") + (status == "Cancelado" ? "cancelado" : "baixado") +
            " e não vale mais para pagamento.");
  // Only this last refusal uses the caller's text, since what cannot be done without a barcode
  // differs between printing, sending and attaching the QR.
  if (!emitido(b)) recusar(sem_codigo);
}

}  // namespace detail

std::vector<std::string> textos_dos_encargos(const Encargos& e) {
  std::vector<std::string> r;
  // O que arredonda a zero nas duas casas impressas não é encargo: "multa de 0%" confunde.
  if (const std::string m = percentual(e.multa); m != "0" && m != "-0")
    r.push_back("Após o vencimento, multa de " + m + "%.");
  if (const std::string j = percentual(e.juros); j != "0" && j != "-0")
    r.push_back("Juros de mora de " + j + "% ao mês (pro rata die).");
  return r;
}

std::string nome_do_pdf(const Registro& boleto) {
  const std::string nn = boleto.texto_ou_nulo("nosso_numero").value_or("");
  // Without a nosso número the id names the file, so boleto 42 gives "boleto-42.pdf".
  return "boleto-" + (nn.empty() ? std::to_string(boleto.id()) : nn) + ".pdf";
}

std::string gerar_pdf(Sessao& s, int64_t boleto_id) {
  return detail::desfazendo(s, [&] { return boleto::gerar(dados_do_pdf(s, detail::carregar_boleto(s, boleto_id))); });
}

Json pdf_em_lote(Sessao& s, const std::vector<int64_t>& ids, std::string& conteudo) {
  std::vector<boleto::DadosBoleto> lote;
  const Json r = em_lote(s, ids, "impressão", [&](Sessao& sessao, int64_t id) {
    // The push happens only after the data is complete, so a refused boleto leaves nothing in lote
    // and em_lote records it as a failure. The pages keep the order of ids.
    lote.push_back(detail::desfazendo(sessao, [&] { return dados_do_pdf(sessao, detail::carregar_boleto(sessao, id)); }));
    return Json(id);
  });
  // With nothing to print, the reason of the first failure is added to the message. An empty
  // selection has no failures, so it gets the general sentence alone.
  if (lote.empty()) {
    std::string m = "Nenhum dos boletos selecionados pode ser impresso.";
    if (!r["falhas"].empty()) m += " " + r["falhas"][0]["erro"].get<std::string>();
    recusar(m);
  }
  // Refusals per boleto were already collected above. An error here concerns the whole file, so
  // the batch fails as one and conteudo is not assigned.
  try {
    conteudo = boleto::gerar_varios(lote);
  } catch (const boleto::BoletoError& e) {
    throw BoletoServiceError(e.what());
  }
  // The count comes from the entries actually gathered for printing, not from the ids requested.
  return Json{{"quantidade", static_cast<int64_t>(lote.size())}, {"falhas", r["falhas"]}};
}

}  // namespace quelta::boleto_service
