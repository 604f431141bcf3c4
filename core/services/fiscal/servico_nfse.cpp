// Sessões da biblioteca NFS-e para cada operação (ver servico_nfse.hpp). As respostas da NFS-e
// nunca são completadas pelo disco: o Emitir responde sempre com o objeto Envio.
#include "core/services/fiscal/servico_nfse.hpp"

#include <nlohmann/json.hpp>

#include "core/acbr/biblioteca.hpp"
#include "core/services/fiscal/nfse_documento.hpp"
#include "core/services/fiscal/resposta_fiscal.hpp"

namespace quelta::fiscal::nfse {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// One open library session, closed by leaving the scope, exceptions included. The member order is
// part of the contract: uso is built from nfse and is destroyed before it.
struct SessaoNfse {
  acbr::BibliotecaAcbr nfse;
  acbr::EmUso uso;
  SessaoNfse(const fs::path& config, const std::string& senha) : nfse("nfse", config.string(), "", senha), uso(nfse) {}
};
}  // namespace

ServicoNfse::ServicoNfse(fs::path arquivo_config, std::string senha)
    : config_(std::move(arquivo_config)), senha_(std::move(senha)) {}

bool ServicoNfse::disponivel() const { return acbr::disponivel("nfse"); }

std::string ServicoNfse::versao() {
  SessaoNfse s(config_, senha_);
  return s.nfse.versao();
}

// Clears the list, loads the RPS and sends it within one session, then interprets the answer once
// the session is closed.
json ServicoNfse::emitir(const std::string& rps_ini, const std::string& lote) {
  std::string resposta;
  {
    SessaoNfse s(config_, senha_);
    s.nfse.chamar("LimparLista");
    // Only a failure to load the RPS is turned into NfseError, with what() standing in for an
    // empty library message. A failure in Emitir keeps its AcbrLibError type, so callers can tell
    // a refused document from a failed transmission.
    try {
      s.nfse.chamar("CarregarINI", {rps_ini});
    } catch (const acbr::AcbrLibError& falha) {
      throw NfseError("Documento inválido: " + (falha.mensagem().empty() ? std::string(falha.what()) : falha.mensagem()));
    }
    resposta = s.nfse.chamar_com_resposta("Emitir", {lote, int32_t{0}, false});
  }
  return interpretar_retorno(ler_resposta(resposta));
}

json ServicoNfse::consultar_por_rps(const std::string& numero, const std::string& serie, const std::string& tipo,
                                    const std::string& codigo_verificacao) {
  SessaoNfse s(config_, senha_);
  // The answer is copied out and interpreted while the session is still open; it closes on return.
  return interpretar_retorno(ler_resposta(s.nfse.chamar_com_resposta("ConsultarNFSePorRps", {numero, serie, tipo, codigo_verificacao})));
}

json ServicoNfse::consultar_situacao(const std::string& protocolo, const std::string& lote) {
  SessaoNfse s(config_, senha_);
  return interpretar_retorno(ler_resposta(s.nfse.chamar_com_resposta("ConsultarSituacao", {protocolo, lote})));
}

json ServicoNfse::cancelar(const std::string& ini_cancelamento) {
  SessaoNfse s(config_, senha_);
  return interpretar_retorno(ler_resposta(s.nfse.chamar_com_resposta("Cancelar", {ini_cancelamento})));
}

// The three calls share one session because ImprimirPDF works on the document CarregarXML loaded.
// The last return is read before the session closes and before another call could replace it.
std::string ServicoNfse::imprimir_pdf(const std::string& chave_ou_xml) {
  SessaoNfse s(config_, senha_);
  s.nfse.chamar("LimparLista");
  s.nfse.chamar("CarregarXML", {chave_ou_xml});
  s.nfse.chamar("ImprimirPDF");
  return s.nfse.ultimo_retorno();
}

}  // namespace quelta::fiscal::nfse
