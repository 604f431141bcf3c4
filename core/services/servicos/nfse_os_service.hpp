// O rascunho da NFS-e de uma ordem de serviço faturada: uma nota só, com a soma dos itens de
// serviço e uma discriminação que os lista (a NFS-e não é itemizada; peças ficam de fora, o ISS
// não incide sobre mercadoria). O rascunho não é transmitido: o usuário revisa e transmite na
// tela de NFS-e.
//
//   auto nota = nfse_os_service::gerar_nfse_de_os(s, ordem);   // dentro da ação "faturar"
//
// Sem commit: a nota entra na mesma transação da ação.
#pragma once

#include <optional>

#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::nfse_os_service {

// A NFS-e da ordem (a existente, se já houver uma), ou vazio quando a ordem não tem valor de
// serviço. Falha com DocumentoInvalidoError quando falta o serviço (NFS-e) da ordem ou ele não
// existe mais.
std::optional<database::Registro> gerar_nfse_de_os(database::Sessao& s, const database::Registro& ordem);

}  // namespace quelta::nfse_os_service
