// Sessões da biblioteca NF-e para cada operação (ver servico_nfe.hpp).
#include "core/services/fiscal/servico_nfe.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/acbr/biblioteca.hpp"
#include "core/acbr/ini.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/texto.hpp"
#include "core/services/fiscal/nfe_retorno.hpp"
#include "core/services/fiscal/resposta_fiscal.hpp"

namespace quelta::fiscal::nfe {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads the whole file into memory and asks for PathSalvar under [NFe], then under [DFe] when the
// first comes back empty. A file that does not open gives an empty path instead of an error, so
// building the service does not fail here.
fs::path pasta_da_config(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return {};
  std::ostringstream o;
  o << in.rdbuf();
  std::string texto = o.str();
  std::string p = acbr::ler_valor_ini(texto, "NFe", "PathSalvar");
  if (p.empty()) p = acbr::ler_valor_ini(texto, "DFe", "PathSalvar");
  return p;
}

// Um segundo antes da chamada: o relógio do arquivo e o nosso podem diferir na fração.
Instante inicio_da_chamada() { return agora_utc().mais_segundos(-1); }

// Sessão aberta com a configuração e a senha; o CSC da NFC-e vai logo depois de abrir. Fecha ao
// sair do escopo, também numa falha.
struct SessaoNfe {
  // The order of these two members matters: uso is built from nfe, so nfe must exist first, and on
  // destruction uso goes before the library it refers to.
  acbr::BibliotecaAcbr nfe;
  acbr::EmUso uso;
  SessaoNfe(const fs::path& config, const std::string& senha, const std::string& csc)
      : nfe("nfe", config.string(), "", senha), uso(nfe) {
    // An empty CSC writes nothing, which leaves whatever the configuration file holds untouched.
    if (!csc.empty()) nfe.gravar_valor("NFe", "CSC", csc);
  }
};

}  // namespace

ServicoNfe::ServicoNfe(fs::path arquivo_config, std::string senha, std::string csc, fs::path pasta_xml)
    : config_(std::move(arquivo_config)), senha_(std::move(senha)), csc_(std::move(csc)), pasta_xml_(std::move(pasta_xml)) {
  // Must read config_ and not the parameter, which was already moved from in the initializer list.
  if (pasta_xml_.empty()) pasta_xml_ = pasta_da_config(config_);
}

// Opens no session and passes only the library name, so a true result says nothing about the
// configuration file or the password.
bool ServicoNfe::disponivel() const { return acbr::disponivel("nfe"); }

json ServicoNfe::status_servico() {
  Instante inicio = inicio_da_chamada();
  // Declared outside the block so that the answer outlives the session: the library is closed
  // before the disk is searched for a result.
  std::string resposta;
  {
    SessaoNfe sessao(config_, senha_, csc_);
  acbr::BibliotecaAcbr& nfe = sessao.nfe;
    resposta = nfe.chamar_com_resposta("StatusServico");
  }
  return completar_pelo_disco(interpretar_retorno(ler_resposta(resposta)), pasta_xml_, inicio);
}

std::string ServicoNfe::versao() {
  SessaoNfe sessao(config_, senha_, csc_);
  acbr::BibliotecaAcbr& nfe = sessao.nfe;
  return nfe.versao();
}

// Runs clear, load, sign, validate and send in one session, since each step acts on the document
// the previous one left loaded. The session ends with the inner block, and only then is the answer
// interpreted and completed from disk.
json ServicoNfe::emitir(const std::string& ini, const std::string& chave, int lote, bool imprimir,
                        bool sincrono) {
  Instante inicio = inicio_da_chamada();
  std::string resposta;
  {
    SessaoNfe sessao(config_, senha_, csc_);
  acbr::BibliotecaAcbr& nfe = sessao.nfe;
    nfe.chamar("LimparLista");
    nfe.chamar("CarregarINI", {ini});
    // Only signing and validation failures become NfeError. An AcbrLibError from CarregarINI or
    // Enviar reaches the caller with its own type. Either way the unwinding closes the session.
    try {
      nfe.chamar("Assinar");
      nfe.chamar("Validar");
    } catch (const acbr::AcbrLibError& falha) {
      throw NfeError("Documento inválido: " + (falha.mensagem().empty() ? std::string(falha.what()) : falha.mensagem()));
    }
    resposta = nfe.chamar_com_resposta("Enviar", {static_cast<int32_t>(lote), imprimir, sincrono, false});
  }
  return completar_pelo_disco(interpretar_retorno(ler_resposta(resposta)), pasta_xml_, inicio, chave);
}

json ServicoNfe::consultar(const std::string& chave) {
  SessaoNfe sessao(config_, senha_, csc_);
  acbr::BibliotecaAcbr& nfe = sessao.nfe;
  return interpretar_retorno(ler_resposta(nfe.chamar_com_resposta("Consultar", {chave, false})));
}

// The trimmed text is both measured and sent, so spaces cannot make up the minimum: 14 letters
// followed by ten spaces are refused.
json ServicoNfe::cancelar(const std::string& chave, const std::string& justificativa, const std::string& cnpj, int lote) {
  std::string j = texto::aparar(justificativa);
  if (texto::comprimento(j) < 15) throw NfeError("A justificativa do cancelamento exige ao menos 15 caracteres.");
  SessaoNfe sessao(config_, senha_, csc_);
  acbr::BibliotecaAcbr& nfe = sessao.nfe;
  return interpretar_retorno(ler_resposta(
      nfe.chamar_com_resposta("Cancelar", {chave, j, texto::apenas_digitos(cnpj), static_cast<int32_t>(lote)})));
}

std::string ServicoNfe::imprimir_pdf(const std::string& chave_ou_xml) {
  SessaoNfe sessao(config_, senha_, csc_);
  acbr::BibliotecaAcbr& nfe = sessao.nfe;
  nfe.chamar("LimparLista");
  nfe.chamar("CarregarXML", {chave_ou_xml});
  nfe.chamar("ImprimirPDF");
  // Has to be read while the session is open and straight after ImprimirPDF, as another call could
  // replace the last return.
  return nfe.ultimo_retorno();
}

}  // namespace quelta::fiscal::nfe
